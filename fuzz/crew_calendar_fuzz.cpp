// The crew's calendar.json and direct.json (links tarnwick_fuzz_core). Properties: decoding never throws; what
// decodes, encoded and decoded again, is the same calendar, and encoding it again gives the same bytes.
#include "FuzzSupport.h"

#include "crew/engine/CrewCalendarFile.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    if (const std::optional<CrewCalendarFile> calendar = CrewCalendarFile::decode(bytes)) {
        const QByteArray encoded = CrewCalendarFile::encode(*calendar);
        const std::optional<CrewCalendarFile> again = CrewCalendarFile::decode(encoded);
        fuzz::check(again.has_value(), "an encoded calendar does not decode");
        fuzz::check(*again == *calendar, "a calendar does not survive being written and read");
        fuzz::check(CrewCalendarFile::encode(*again) == encoded, "a calendar written twice gives other bytes");
    }
    if (const std::optional<std::vector<CrewDirectRun>> runs = CrewCalendarFile::decodeDirect(bytes)) {
        const QByteArray encoded = CrewCalendarFile::encodeDirect(*runs);
        const std::optional<std::vector<CrewDirectRun>> again = CrewCalendarFile::decodeDirect(encoded);
        fuzz::check(again.has_value(), "encoded direct runs do not decode");
        fuzz::check(*again == *runs, "direct runs do not survive being written and read");
    }
    return 0;
}
