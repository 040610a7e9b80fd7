#include "UriReader.h"

#include <algorithm>

#include <vector>

namespace tarnwick::fuzz {

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    return isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}

bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelim(char c) {
    static constexpr std::string_view delims = "!$&'()*+,;=";
    return delims.find(c) != std::string_view::npos;
}

// Whether every character of `text` is one of the plain characters `plain` allows or a whole "%XX".
template <typename Plain> bool allOf(std::string_view text, Plain plain) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!plain(text[i])) {
            return false;
        }
    }
    return true;
}

bool isPchar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
}

// "[" and "]", which the grammar keeps for the host's IP literal, stand as they are in the path, query and
// fragment of a URL QUrl writes (as browsers leave them): taken there.
bool isBracket(char c) {
    return c == '[' || c == ']';
}

// A character of a query or a fragment: a pchar, "/" or "?".
bool isQueryChar(char c) {
    return isPchar(c) || c == '/' || c == '?' || isBracket(c);
}

// dec-octet: 0 to 255 with no leading zero.
bool isDecOctet(std::string_view text) {
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    int value = 0;
    for (const char c : text) {
        if (!isDigit(c)) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

bool isIPv4(std::string_view text) {
    const std::vector<std::string_view> parts = pieces(text, '.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), isDecOctet);
}

bool isH16(std::string_view text) {
    if (text.empty() || text.size() > 4) {
        return false;
    }
    for (const char c : text) {
        if (!isHex(c)) {
            return false;
        }
    }
    return true;
}

// The groups of one side of "::" (or of the whole address without one); an IPv4 address may end the last side,
// counting as two groups. None when a group is malformed.
std::optional<int> groups(std::string_view text, bool mayEndInIPv4) {
    if (text.empty()) {
        return 0;
    }
    const std::vector<std::string_view> parts = pieces(text, ':');
    int count = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i + 1 == parts.size() && mayEndInIPv4 && parts[i].find('.') != std::string_view::npos) {
            if (!isIPv4(parts[i])) {
                return std::nullopt;
            }
            count += 2;
        } else if (isH16(parts[i])) {
            count += 1;
        } else {
            return std::nullopt;
        }
    }
    return count;
}

bool isIPv6(std::string_view text) {
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        const std::optional<int> count = groups(text, true);
        return count && *count == 8;
    }
    if (text.find("::", gap + 1) != std::string_view::npos) {
        return false;
    }
    const std::optional<int> before = groups(text.substr(0, gap), false);
    const std::optional<int> after = groups(text.substr(gap + 2), true);
    return before && after && *before + *after <= 7;
}

// IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" ).
bool isIPvFuture(std::string_view text) {
    if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V')) {
        return false;
    }
    std::size_t i = 1;
    while (i < text.size() && isHex(text[i])) {
        ++i;
    }
    if (i == 1 || i >= text.size() || text[i] != '.' || i + 1 == text.size()) {
        return false;
    }
    for (++i; i < text.size(); ++i) {
        if (!isUnreserved(text[i]) && !isSubDelim(text[i]) && text[i] != ':') {
            return false;
        }
    }
    return true;
}

bool isHost(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        if (host.size() < 2 || host.back() != ']') {
            return false;
        }
        const std::string_view literal = host.substr(1, host.size() - 2);
        return isIPv6(literal) || isIPvFuture(literal);
    }
    // An IPv4 address is a reg-name too.
    return allOf(host, [](char c) { return isUnreserved(c) || isSubDelim(c); });
}

bool isPath(std::string_view path) {
    return allOf(path, [](char c) { return isPchar(c) || c == '/' || isBracket(c); });
}

} // namespace

std::optional<UriParts> readUri(std::string_view text) {
    UriParts parts;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    parts.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        const std::string_view fragment = rest.substr(hash + 1);
        if (!allOf(fragment, [](char c) { return isQueryChar(c) || c == '#'; })) {
            return std::nullopt;
        }
        parts.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        const std::string_view query = rest.substr(question + 1);
        if (!allOf(query, isQueryChar)) {
            return std::nullopt;
        }
        parts.query = std::string(query);
        rest = rest.substr(0, question);
    }

    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        const std::size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            const std::string_view userinfo = authority.substr(0, at);
            if (!allOf(userinfo, [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; })) {
                return std::nullopt;
            }
            parts.userinfo = std::string(userinfo);
            authority = authority.substr(at + 1);
        }
        // The port follows the last ":" outside an IP literal.
        const std::size_t literalEnd = authority.rfind(']');
        const std::size_t portColon = authority.rfind(':');
        std::string_view host = authority;
        if (portColon != std::string_view::npos && (literalEnd == std::string_view::npos || portColon > literalEnd)) {
            const std::string_view port = authority.substr(portColon + 1);
            for (const char c : port) {
                if (!isDigit(c)) {
                    return std::nullopt;
                }
            }
            parts.port = std::string(port);
            host = authority.substr(0, portColon);
        }
        if (!isHost(host)) {
            return std::nullopt;
        }
        parts.host = std::string(host);
        // path-abempty.
        if (!isPath(path)) {
            return std::nullopt;
        }
        parts.path = std::string(path);
        return parts;
    }
    // path-absolute ("/" not followed by "/", checked above), path-rootless or path-empty: a first segment with no
    // ":" is only a rule of relative references, so any pchar will do here.
    if (!isPath(rest)) {
        return std::nullopt;
    }
    parts.path = std::string(rest);
    return parts;
}

std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> found;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        found.push_back(text.substr(start, at == std::string_view::npos ? text.npos : at - start));
        if (at == std::string_view::npos) {
            return found;
        }
        start = at + 1;
    }
}

std::optional<std::string> percentDecoded(std::string_view text, bool unreservedOnly) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
            return std::nullopt;
        }
        const char byte = char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        if (unreservedOnly && !isUnreserved(byte)) {
            decoded += text.substr(i, 3);
        } else {
            decoded += byte;
        }
        i += 2;
    }
    return decoded;
}

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return lower;
}

} // namespace tarnwick::fuzz
