#!/bin/sh
# Qt Test's checks (QVERIFY and its kin, QCOMPARE and its kin, QTRY_*, QFAIL, QSKIP, QEXPECT_FAIL) only return from
# the function they stand in: under GoogleTest a failed one passes the case silently. A bare qWaitFor drops what it
# waited for. The tests wait with waitUntil and check with GoogleTest's own macros; this fails on any of those in
# the .cpp and .h files under FOLDER. Exit 0: none; 1: some, listed; 2: the search itself failed, which must
# never read as a pass.
# Usage: googletest-checks.sh FOLDER
folder=${1:?usage: googletest-checks.sh FOLDER}
[ -d "$folder" ] || { echo "googletest-checks.sh: no folder $folder" >&2; exit 2; }
grep -rnE '\b(QVERIFY[A-Z0-9_]*|QCOMPARE[A-Z0-9_]*|QTRY_[A-Z0-9_]+|QFAIL|QSKIP|QEXPECT_FAIL)\b|^[[:space:]]*(QTest::)?qWaitFor[[:space:]]*\(' \
    --include=*.cpp --include=*.h "$folder"
case $? in
0)
    echo "googletest-checks.sh: Qt Test checks or bare waits above; use GoogleTest's macros and waitUntil" >&2
    exit 1
    ;;
1) exit 0 ;;
*) exit 2 ;;
esac
