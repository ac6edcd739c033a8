// One JSON document written as it is made, for listings too large to hold
// as a whole: the bytes are those JsonDocumentText prints for the same
// document (two-space indent, ": " after a key, non-UTF-8 bytes replaced,
// a line end after the last brace), so a streamed listing reads as the
// others. The caller gives the keys in the order a printed document has
// them (alphabetical). Output goes out in blocks; one thread uses it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace arvenza::cli {

class JsonStream {
public:
    explicit JsonStream(std::FILE* out) : out_(out) {}
    JsonStream(const JsonStream&) = delete;
    JsonStream& operator=(const JsonStream&) = delete;
    ~JsonStream() { Flush(); }

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    void Key(std::string_view key);
    // A whole value (scalar, list or object) at the current place.
    void Value(const nlohmann::json& value);
    // A value's text as Value would write it here, to be written again with
    // Raw where the same value comes back at the same depth.
    std::string ValueText(const nlohmann::json& value) const;
    void Raw(std::string_view text);
    // The line end after the document, and everything written out.
    void Finish();
    int depth() const { return static_cast<int>(levels_.size()); }

private:
    struct Level {
        bool empty = true;
    };
    void Open(char bracket);
    void Close(char bracket);
    void BeforeValue();
    void Flush();
    void Spill();

    std::FILE* out_;
    std::string buffer_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

// `value` as JsonDocumentText prints it, indented as if `depth` levels deep.
void AppendPrettyJson(std::string& out, const nlohmann::json& value, int depth);

}  // namespace arvenza::cli
