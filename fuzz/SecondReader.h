#pragma once

#include <QByteArray>

#include <string_view>

namespace tarnwick::fuzz {

// The file another program will read (a leading byte-order mark aside), read by nlohmann (the reader the editors
// use) and again by simdjson, a JSON reader that shares no code with it: both must take the bytes for JSON and find
// the same document, value for value. An edit whose
// output only the editor's own parser accepts would break the program the file belongs to. Numbers simdjson cannot
// hold (integers beyond 64 bits, values beyond a double) are nlohmann's alone to read, and are not compared.
void checkReadersAgree(const QByteArray &written, std::string_view what);

} // namespace tarnwick::fuzz
