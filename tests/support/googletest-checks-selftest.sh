#!/bin/sh
# The guard against Qt Test's checks finds each of them, passes clean files, and fails when it cannot search.
guard=$(dirname "$0")/googletest-checks.sh
folder=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-guard.XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
failed=0
printf 'TEST(A, B) { EXPECT_TRUE(waitUntil([] { return true; })); }\n' > "$folder/clean.cpp"
sh "$guard" "$folder" >/dev/null 2>&1 || { echo "a clean file was refused"; failed=1; }
for line in 'QVERIFY(x);' 'QVERIFY2(x, "m");' 'QCOMPARE(a, b);' 'QCOMPARE_EQ(a, b);' 'QCOMPARE_GT(a, b);' \
    'QTRY_VERIFY(x);' 'QFAIL("m");' 'QSKIP("m");' 'QVERIFY_THROWS_EXCEPTION(E, f());' 'QEXPECT_FAIL("", "m", Abort);' \
    '    QTest::qWaitFor([] { return x; });' 'qWaitFor([] { return x; }, 100);' \
    '    waitUntil([] { return false; }, 100ms);' 'EXPECT_FALSE(test::waitUntil([&]() { return false; }, 50ms));' \
    'QTest::qWaitFor([] {return false;}, 100)'; do
    printf '%s\n' "$line" > "$folder/planted.h"
    sh "$guard" "$folder" >/dev/null 2>&1
    [ $? -eq 1 ] || { echo "not found: $line"; failed=1; }
done
rm -f "$folder/planted.h"
sh "$guard" "$folder/missing" >/dev/null 2>&1
[ $? -eq 2 ] || { echo "a folder that is not there read as a pass"; failed=1; }
exit $failed
