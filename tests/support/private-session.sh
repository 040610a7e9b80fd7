#!/usr/bin/env bash
# Runs a test program inside a private session bus whose services, started on demand by the bus, and the keyring a
# test starts of its own, see a throw-away home and runtime folder: the keyring daemon otherwise
# keeps its sockets under the machine's real ~/.cache when no runtime folder is set.
#
# The bus starts the machine's session services, except the desktop portals: a test that talks to a portal
# brings its own (a mock, or the real portal started on a description of the test's own), and a portal the bus
# started on a stray call would take the portal's name first and answer in the test's place.
#
# Nor does it start the desktop's keyring. A test brings its own (SessionKeyring); once a case has stopped it, a
# keychain call still in flight from that case (an app object's read outlives the object) reaches the Secret
# Service's name with nobody owning it. The desktop's keyring the bus would start then comes up locked, and races
# the next case's keyring for the name: that case waits out a minute before it starts its own again. In its place
# the bus runs a stand-in that notes the name asked for in TARNWICK_TEST_STARTED_ON_DEMAND and fails without taking
# it, so the stray call fails at once (a stand-in that ended well would leave it unanswered for the call's whole
# time-out, holding up the keychain's later calls).
folder=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-session.XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
mkdir -m 0700 "$folder/run" "$folder/home" "$folder/services"
started="$folder/started-on-demand"
printf '#!/bin/sh\necho "$1" >> "%s"\nexit 1\n' "$started" > "$folder/stand-in"
chmod 0755 "$folder/stand-in"
for service in /usr/share/dbus-1/services/*.service; do
    [ -e "$service" ] || continue
    case "${service##*/}" in
    org.freedesktop.portal.* | org.freedesktop.impl.portal.*) ;;
    org.freedesktop.secrets.service | org.gnome.keyring.service)
        name=${service##*/}
        name=${name%.service}
        printf '[D-BUS Service]\nName=%s\nExec="%s" %s\n' "$name" "$folder/stand-in" "$name" \
            > "$folder/services/$name.service"
        ;;
    *) ln -s "$service" "$folder/services/" ;;
    esac
done
cat > "$folder/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$folder/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_incoming_unix_fds">250000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_outgoing_unix_fds">250000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="service_start_timeout">120000</limit>
  <limit name="auth_timeout">240000</limit>
  <limit name="pending_fd_timeout">150000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_incomplete_connections">10000</limit>
  <limit name="max_connections_per_user">100000</limit>
  <limit name="max_pending_service_starts">10000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
CONF
HOME="$folder/home" XDG_RUNTIME_DIR="$folder/run" XDG_CACHE_HOME="$folder/home/.cache" \
    XDG_CONFIG_HOME="$folder/home/.config" XDG_DATA_HOME="$folder/home/.local/share" \
    XDG_STATE_HOME="$folder/home/.local/state" TARNWICK_TEST_PRIVATE_BUS=1 \
    TARNWICK_TEST_STARTED_ON_DEMAND="$started" \
    dbus-run-session --config-file="$folder/bus.conf" -- "$@"
