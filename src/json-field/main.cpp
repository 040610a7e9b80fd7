// tarnwick-json-field: prints one value of the JSON document on standard input.
//
//     tarnwick-json-field tool_input.file_path < call.json
//
// The argument is a dotted key path; each part names a key of an object (or an index of an array). A
// string is printed unescaped, a number or a Boolean as JSON writes it, each followed by one line feed.
// Anything else (input that is not JSON, a missing key, an object, an array, null, or a string holding a
// NUL, which no shell variable can carry) exits with status 1 and prints nothing. The crew guard reads the
// tool call with it, so it has to be strict: what it cannot read, the guard refuses.

#include "JsonField.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char **argv) {
    if (argc != 2) {
        return 1;
    }
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const std::optional<std::string> text = tarnwick::jsonfield::fieldText(input, argv[1]);
    if (!text) {
        return 1;
    }
    if (std::fwrite(text->data(), 1, text->size(), stdout) != text->size() || std::fflush(stdout) != 0) {
        return 1;
    }
    return 0;
}
