#!/bin/sh
# The report of a failed whole run, checked on planted faults of the support tests: a case that fails only after
# another one left a mark passes alone, and one that fails under the later locale fails alone under it as well.
# Usage: whole-run-selftest.sh <support_tests program>
program=$1
out=$(TARNWICK_TEST_PLANTED_FAULTS=1 TARNWICK_TEST_LATER_LOCALE=de_DE.UTF-8 \
    "$program" --gtest_filter='WholeRunPlanted.*' --gtest_repeat=2 --gtest_shuffle 2>&1)
status=$?
printf '%s\n' "$out"
fail() {
    echo "whole-run-selftest: $1" >&2
    exit 1
}
[ "$status" -ne 0 ] || fail "the run with planted faults passed"
printf '%s\n' "$out" | grep -q '^WholeRunPlanted.FailsAfterAMarkWasLeft alone: passed' ||
    fail "the case that leans on another one was not reported as passing alone"
printf '%s\n' "$out" | grep -q '^WholeRunPlanted.FailsUnderTheLaterLocale failed in round 2 of this run' ||
    fail "the case that fails under the later locale was not reported as failing in round 2"
printf '%s\n' "$out" | grep -q '^WholeRunPlanted.FailsUnderTheLaterLocale alone: failed as well' ||
    fail "the case that fails under the later locale did not fail alone under it"
printf '%s\n' "$out" | grep -q '^This order comes back with --gtest_shuffle --gtest_random_seed=' ||
    fail "no line replays the order"
exit 0
