#!/bin/sh
# Qt Test's checks (QVERIFY and its kin, QCOMPARE and its kin, QTRY_*, QFAIL, QSKIP, QEXPECT_FAIL) only return from
# the function they stand in: under GoogleTest a failed one passes the case silently. A bare qWaitFor drops what it
# waited for, and a wait for a condition that is never true is a sleep, which proves less the slower the computer.
# The tests wait with waitUntil for an event and check with GoogleTest's own macros; this fails on any of those in
# the .cpp and .h files under FOLDER. Exit 0: none; 1: some, listed; 2: the search itself failed, which must
# never read as a pass.
# Usage: googletest-checks.sh FOLDER
folder=${1:?usage: googletest-checks.sh FOLDER}
[ -d "$folder" ] || { echo "googletest-checks.sh: no folder $folder" >&2; exit 2; }
grep -rnE '\b(QVERIFY[A-Z0-9_]*|QCOMPARE[A-Z0-9_]*|QTRY_[A-Z0-9_]+|QFAIL|QSKIP|QEXPECT_FAIL)\b|^[[:space:]]*(QTest::)?qWaitFor[[:space:]]*\(|(waitUntil|qWaitFor)[[:space:]]*\([[:space:]]*\[[^]]*\][[:space:]]*(\([[:space:]]*\))?[[:space:]]*\{[[:space:]]*return[[:space:]]+false[[:space:]]*;' \
    --include=*.cpp --include=*.h "$folder"
case $? in
0)
    echo "googletest-checks.sh: Qt Test checks or bare waits above; use GoogleTest's macros and waitUntil for an event" >&2
    exit 1
    ;;
1) exit 0 ;;
*) exit 2 ;;
esac
