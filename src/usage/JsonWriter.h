#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Writes compact JSON straight into a string, for the large documents of the usage upload (the scanner's cache
// file, the upload bodies) where building a tree first would cost many times the document's size in memory.
// The caller keeps the structure well formed; the writer places the commas and colons and escapes the texts.
class JsonWriter {
public:
    explicit JsonWriter(std::string &out)
        : out_(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next member of the current object.
    void key(std::string_view name);
    // The same for a name of the format itself, written as it is: plain ASCII that needs no escape.
    template <std::size_t N> void plainKey(const char (&name)[N]) { plainKey(std::string_view(name, N - 1)); }

    void value(std::string_view text);
    void value(const char *text) { value(std::string_view(text)); }
    void value(std::int64_t number);
    void value(bool flag);
    void null();

    // False once a text was not valid UTF-8; its bad bytes were written as U+FFFD.
    bool valid() const { return valid_; }

private:
    void plainKey(std::string_view name);
    void separate();
    void text(std::string_view text);

    std::string &out_;
    std::vector<bool> first_; // per open object or array: no member written yet
    bool afterKey_ = false;
    bool valid_ = true;
};

} // namespace tarnwick
