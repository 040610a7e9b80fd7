#!/bin/sh
# Makes the German locale (de_DE.UTF-8: a decimal comma) in <folder>, for a process run with LOCPATH=<folder>, when
# it is not there yet; a machine without it among its own locales runs the tests under it all the same. Safe when
# several tests start at once: each makes its own copy and the first to finish puts it in place.
set -eu
folder=$1
name=de_DE.UTF-8
if [ -f "$folder/$name/LC_NUMERIC" ]; then
    exit 0
fi
mkdir -p "$folder"
work=$(mktemp -d "$folder/.making.XXXXXX")
trap 'rm -rf "$work"' EXIT
# localedef reports a warning of the locale's sources with status 1 yet writes the locale: what counts is the file.
localedef -i de_DE -f UTF-8 "$work/$name" || [ -f "$work/$name/LC_NUMERIC" ]
mv -T "$work/$name" "$folder/$name" 2>/dev/null || [ -f "$folder/$name/LC_NUMERIC" ]
