/*
 * Supplies the shell script that decides whether a crew member's tool call may run. The script
 * reads standard input once into $input, and field() then extracts one field at a time into the
 * shared $value, so each branch copies $value before asking for another field. A case on the tool
 * name picks the checks, and refuse() ends the script at the first one that fails. The Bash branch
 * goes furthest: it limits the characters, splits off a git -C folder, matches the remaining
 * command against a list, and finally inspects the repository and its submodules. A tool name
 * without a branch reaches the last exit 0.
 */
#include "crew/engine/CrewInstaller.h"

namespace tarnwick {

// The guard is one fixed text: CrewInstaller::updateGuard rewrites any copy on disk whose bytes differ. It
// runs under /bin/sh (dash on Debian), so it keeps to POSIX sh, and reads the tool call through
// tarnwick-json-field beside it.
QString CrewInstaller::guardScript() {
    // A raw string carries backslashes and quotes to the shell unchanged; its text must not
    // contain the closing delimiter. The literal starts with a line break, which mid(1) drops,
    // because "#!" must be the first two bytes of the file. Command substitution strips trailing
    // line breaks, so field() prints a dot after the value and then removes the dot and one line
    // break. For git -C 'a b' log, folder becomes "a b" and command becomes "git log", so one
    // command list serves both forms. set -f stays on because unquoted $settings, $heads and
    // $query are split into words and must not expand as wildcards.
    return QStringLiteral(R"GUARD(
#!/bin/sh
# The Tarnwick crew guard. Claude Code runs it before every file write, shell command and web call of a
# crew member, with the member's id as the argument and the tool call as JSON on standard input. Status 0
# allows the call; status 2 refuses it and hands what is on standard error to the member. It keeps a
# member from its own mistakes; it is no sandbox.
agent=$1
notebook="$HOME/.claude/agent-memory/$agent/"
input=$(cat)
set -f
LC_ALL=C
export LC_ALL
nl='
'
tab='	'
case $0 in
*/*) reader="${0%/*}/tarnwick-json-field" ;;
*) reader=./tarnwick-json-field ;;
esac

refuse() {
    printf 'Tarnwick: %s' "$1" >&2
    exit 2
}

# One field of the tool call into $value, exactly (trailing line breaks included); empty when it is
# missing or cannot be read.
field() {
    value=$(printf '%s' "$input" | "$reader" "$1" 2>/dev/null && printf .) || value=.
    value=${value%.}
    value=${value%"$nl"}
}

# Refuses git in a repository (or a submodule's git folder) whose hooks or own config would make git run
# another program. $1 is the option that names it to git: -C or --git-dir=.
check_repository() {
    if [ "$1" = -C ]; then
        set -- -C "$2"
    else
        set -- "--git-dir=$2"
    fi
    hook=$(git "$@" rev-parse --path-format=absolute --git-path hooks/post-index-change 2>/dev/null) ||
        refuse "the crew guard could not check this folder's git hooks, so git was refused."
    if [ -f "$hook" ] && [ -x "$hook" ]; then
        refuse "this repository has a hook git would run, so the crew may not run git in it. Ask the person to look at its git hooks."
    fi
    settings=$(git "$@" config --show-scope --get-regexp '^(core\.fsmonitor|diff\.external|diff\..*\.(command|textconv)|filter\..*\.(clean|smudge|process)|gpg\.|extensions\.partialclone|remote\..*\.(uploadpack|promisor)|core\.sshcommand|core\.gitproxy|protocol\.)' 2>/dev/null)
    if [ $? -gt 1 ]; then
        refuse "the crew guard could not check this folder's git config, so git was refused."
    fi
    counted=
    saved_ifs=$IFS
    IFS=$nl
    for line in $settings; do
        case $line in
        "local$tab"* | "worktree$tab"*) counted=yes ;;
        "global$tab"* | "system$tab"* | "command$tab"*)
            counted=
            continue
            ;;
        *)
            # The next line of a value that holds a line break.
            if [ -n "$counted" ]; then
                refuse "this repository's own git config names a program git would run, so the crew may not run git in it. Ask the person to look at its .git/config."
            fi
            continue
            ;;
        esac
        setting=${line#*"$tab"}
        name=${setting%%" "*}
        case $setting in
        *" "*) value=${setting#*" "} ;;
        *) value= ;;
        esac
        value=$(printf '%s' "$value" | tr 'A-Z' 'a-z')
        case "$name=$value" in
        core.fsmonitor=true | core.fsmonitor=false | core.fsmonitor=yes | core.fsmonitor=no | \
            core.fsmonitor=on | core.fsmonitor=off | core.fsmonitor=1 | core.fsmonitor=0) ;;
        *) refuse "this repository's own git config names a program git would run, so the crew may not run git in it. Ask the person to look at its .git/config." ;;
        esac
    done
    IFS=$saved_ifs
}

field tool_name
tool=$value
case $tool in
"")
    refuse "the crew guard could not read this tool call, so it was refused."
    ;;
Write | Edit | MultiEdit | NotebookEdit)
    field tool_input.file_path
    path=$value
    if [ -z "$path" ]; then
        field tool_input.notebook_path
        path=$value
    fi
    case $path in
    *..*) refuse "this crew member may write only in its notebook ($notebook)." ;;
    "$notebook"*) exit 0 ;;
    esac
    refuse "this crew member may write only in its notebook ($notebook). Report the change instead of making it."
    ;;
Bash)
    field tool_input.command
    command=$value
    case $command in
    *[!A-Za-z0-9\ ._/:@,+=%^~\'\"-]*)
        refuse "this crew member may run only plain read-only git commands and ls: no pipes, redirects, chaining, \$, backslashes, parentheses, braces or wildcards, even inside quotes. For another folder use git -C <folder>; to search, use the Grep tool."
        ;;
    esac
    bare=$(printf '%s' "$command" | tr -d "\"'")
    case $bare in
    *--out* | *--ext* | *" -c "*) refuse "this crew member may not ask git to write a file or run another program." ;;
    esac
    folder=
    case $command in
    "git -C "*)
        rest=${command#"git -C "}
        after=
        case $rest in
        \'*)
            inner=${rest#\'}
            case $inner in
            *\'" "*)
                folder=${inner%%\'*}
                after=${inner#*\'}
                ;;
            esac
            ;;
        \"*)
            inner=${rest#\"}
            case $inner in
            *\"" "*)
                folder=${inner%%\"*}
                after=${inner#*\"}
                ;;
            esac
            ;;
        " "* | "~"* | "="*) ;;
        *" "*)
            folder=${rest%%" "*}
            after=${rest#*" "}
            after=" $after"
            case $folder in
            *\'* | *\"*) folder= ;;
            esac
            ;;
        esac
        # The closing quote must end the word.
        case $after in
        " "*) ;;
        *) folder= ;;
        esac
        if [ -z "$folder" ]; then
            refuse "this crew member may name a folder for git -C only plainly or wholly in quotes, with no ~ in front."
        fi
        command="git ${after# }"
        ;;
    esac
    case $command in
    ls | "ls "*) exit 0 ;;
    "git diff" | "git diff "* | "git log" | "git log "* | "git show" | "git show "* | "git status" | "git status "* | \
        "git ls-files" | "git ls-files "* | "git blame "* | "git rev-parse "* | "git merge-base "* | \
        "git branch --show-current") ;;
    *) refuse "this crew member may run only read-only git commands (diff, log, show, status, blame) and ls. For another folder use git -C <folder>." ;;
    esac
    field cwd
    cwd=$value
    if [ -n "$cwd" ]; then
        cd -- "$cwd" 2>/dev/null || refuse "the crew guard could not find the folder this command runs in, so it was refused."
    fi
    repository=${folder:-.}
    git -C "$repository" rev-parse --git-dir >/dev/null 2>&1 ||
        refuse "the crew guard could not check this folder's git config (is it a repository?), so git was refused."
    check_repository -C "$repository"
    # git status and diff go into initialised submodules and run their hooks and config too.
    common=$(git -C "$repository" rev-parse --path-format=absolute --git-common-dir 2>/dev/null) ||
        refuse "the crew guard could not check this folder's git config, so git was refused."
    if [ -d "$common/modules" ]; then
        heads=$(find "$common/modules" -name HEAD -type f 2>/dev/null) ||
            refuse "the crew guard could not check this folder's git config, so git was refused."
        saved_ifs=$IFS
        IFS=$nl
        for head in $heads; do
            IFS=$saved_ifs
            module=${head%/HEAD}
            if [ -f "$module/config" ]; then
                check_repository --git-dir "$module"
            fi
            IFS=$nl
        done
        IFS=$saved_ifs
    fi
    exit 0
    ;;
WebFetch)
    field tool_input.url
    address=$value
    case $address in
    https://*) ;;
    *) refuse "this crew member may read only https pages on cloud providers' own sites." ;;
    esac
    rest=${address#https://}
    host=${rest%%/*}
    case $rest in
    *[!A-Za-z0-9._/-]*) refuse "this crew member may read only plain addresses: no query, fragment or encoded characters." ;;
    esac
    if [ ${#address} -gt 200 ]; then
        refuse "that address is too long for a pricing or documentation page."
    fi
    case $host in
    aws.amazon.com | docs.aws.amazon.com | cloud.google.com | azure.microsoft.com | learn.microsoft.com | \
        docs.oracle.com | www.oracle.com | cloud.ibm.com | www.digitalocean.com | docs.digitalocean.com | \
        www.linode.com | www.hetzner.com | docs.hetzner.com | www.cloudflare.com | developers.cloudflare.com | \
        vercel.com | www.netlify.com | docs.netlify.com | fly.io | render.com | www.heroku.com | \
        devcenter.heroku.com | www.mongodb.com | redis.io | supabase.com | neon.tech | planetscale.com | \
        www.docker.com | docs.docker.com | kubernetes.io | docs.github.com)
        exit 0
        ;;
    esac
    refuse "this crew member may read only cloud providers' own pricing and documentation pages. Say which page would help and let the person open it."
    ;;
WebSearch)
    field tool_input.query
    query=$value
    if [ -z "$query" ]; then
        refuse "the crew guard could not read this search, so it was refused."
    fi
    if [ ${#query} -gt 120 ]; then
        refuse "keep a search under 120 characters: the service and what you want to know."
    fi
    case $query in
    *[!A-Za-z0-9\ .,+%\$\'-]*) refuse "search in plain words only: no paths, addresses, quotes or symbols." ;;
    esac
    set -f
    for word in $query; do
        if [ ${#word} -ge 25 ]; then
            refuse "that search holds a long unbroken string. Never put names, keys or paths from the project into a search."
        fi
    done
    exit 0
    ;;
esac
exit 0
)GUARD")
        .mid(1);
}

} // namespace tarnwick
