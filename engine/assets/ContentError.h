#pragma once
// Errors of content loading are values: each names the file, the JSON path (a JSON pointer, "/"
// for the whole document) and what was expected.
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct ContentError {
    std::string file;     ///< content path or file name
    std::string jsonPath; ///< "/objects/0/components/1/fields/mass"
    std::string message;  ///< "expected a number, got string"

    /// "file: /json/path: message"
    std::string text() const { return file + ": " + (jsonPath.empty() ? "/" : jsonPath) + ": " + message; }
};

/// The outcome of loading one piece of content: the value when it loaded without errors, else
/// the errors (every problem found, not just the first).
template <class T> struct LoadResult {
    std::shared_ptr<T> value;
    std::vector<ContentError> errors;

    bool ok() const { return value != nullptr && errors.empty(); }
    explicit operator bool() const { return ok(); }
    /// Every error as "file: /json/path: message", one per line.
    std::string message() const {
        std::string out;
        for (const ContentError& e : errors) {
            if (!out.empty()) out += '\n';
            out += e.text();
        }
        return out;
    }
};

/// Logs each error as one "Orvik: " line (errors, not warnings: the content did not load).
void LogContentErrors(const std::vector<ContentError>& errors);

} // namespace engine
