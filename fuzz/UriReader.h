#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::fuzz {

// A URI as the generic syntax of RFC 3986 (its collected grammar) cuts it into components, each as it stands in
// the text: the second reader of the tarnwick:// links, sharing nothing with QUrl. A component that is absent (no
// "//", no "?", no "#") is none; one that is present but empty is an empty text.
struct UriParts {
    std::string scheme;
    std::optional<std::string> userinfo;
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// The components of `text` when the whole of it is a URI by the grammar (an absolute one, with its scheme), else
// none. Nothing is decoded or normalised. Two leniencies, both QUrl's, which reads a link a browser may send so:
// "[" and "]" as they stand in a path, a query or a fragment (QUrl writes them so), and "#" within the fragment
// (QUrl takes it as "%23").
std::optional<UriParts> readUri(std::string_view text);

// The parts of `text` between the separators, empty ones included ("a::b" is three parts).
std::vector<std::string_view> pieces(std::string_view text, char separator);

// Every "%XX" replaced by its byte; none when a "%" is not followed by two hex digits. With `unreservedOnly`, only
// the octets of unreserved characters are decoded (the normalisation under which two URIs name the same thing).
std::optional<std::string> percentDecoded(std::string_view text, bool unreservedOnly = false);

// `text` with the letters A to Z in lower case.
std::string asciiLower(std::string_view text);

} // namespace tarnwick::fuzz
