// The crew's calendar.json and direct.json (links tarnwick_fuzz_core). Properties: decoding never throws; what
// decodes is JSON to a second reader (simdjson) too, which reads its encoding as nlohmann does; encoded and decoded
// again, it is the same calendar, and encoding it again gives the same bytes.
#include "FuzzSupport.h"
#include "SecondReader.h"

#include "crew/engine/CrewCalendarFile.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    if (const std::optional<CrewCalendarFile> calendar = CrewCalendarFile::decode(bytes)) {
        const QByteArray encoded = CrewCalendarFile::encode(*calendar);
        fuzz::checkTakenAlike(bytes, encoded, "a calendar, or its encoding, reads otherwise to simdjson");
        const std::optional<CrewCalendarFile> again = CrewCalendarFile::decode(encoded);
        fuzz::check(again.has_value(), "an encoded calendar does not decode");
        fuzz::check(*again == *calendar, "a calendar does not survive being written and read");
        fuzz::check(CrewCalendarFile::encode(*again) == encoded, "a calendar written twice gives other bytes");
    }
    if (const std::optional<std::vector<CrewDirectRun>> runs = CrewCalendarFile::decodeDirect(bytes)) {
        const QByteArray encoded = CrewCalendarFile::encodeDirect(*runs);
        fuzz::checkTakenAlike(bytes, encoded, "direct runs, or their encoding, read otherwise to simdjson");
        const std::optional<std::vector<CrewDirectRun>> again = CrewCalendarFile::decodeDirect(encoded);
        fuzz::check(again.has_value(), "encoded direct runs do not decode");
        fuzz::check(*again == *runs, "direct runs do not survive being written and read");
    }
    return 0;
}
