/*
 * Turns the text of an XML property list into a PlistValue tree, then turns that tree into a
 * LaunchdJob. Reader makes one pass over the text with a single cursor, pos_, which every helper
 * moves forward. document handles the prolog and the plist wrapper, value recurses through the
 * elements, and any departure from the accepted subset throws PlistError with the byte offset
 * reached. jobFromPlist then checks the kind and content of each top-level key, and parseJob
 * chains the two steps.
 */
#include "launchd/LaunchdPlist.hpp"

#include <cstddef>
#include <set>

namespace kelvane::launchd {

namespace {

// value refuses a depth above this and the root is depth 0, so an element at depth 17 stops the
// parse. This bounds the recursion.
constexpr int kMaxDepth = 16;

// Holds only a string_view, so the text must outlive the Reader; parsePlist builds and uses one
// within a single expression.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    PlistValue document() {
        skipSpace();
        if (startsWith("<?xml")) {
            // A name such as "<?xml-stylesheet" is refused rather than skipped as a declaration;
            // the declaration's contents are not checked.
            if (!startsWith("<?xml ")) fail("malformed XML declaration");
            const auto end = s_.find("?>", pos_);
            if (end == std::string_view::npos) fail("unterminated XML declaration");
            pos_ = end + 2;
            skipSpace();
        }
        if (startsWith("<!DOCTYPE")) {
            const auto end = s_.find('>', pos_);
            if (end == std::string_view::npos) fail("unterminated document type");
            // Only the text up to the first '>' is searched. A '[' there would open an internal
            // subset, which can declare entities, so it is refused.
            if (s_.substr(pos_, end - pos_).find('[') != std::string_view::npos)
                fail("document type with an internal subset");
            pos_ = end + 1;
            skipSpace();
        }
        // Only these two exact openings are accepted; 7 and 21 are the lengths of the two
        // literals.
        if (startsWith("<plist>")) {
            pos_ += 7;
        } else if (startsWith("<plist version=\"1.0\">")) {
            pos_ += 21;
        } else {
            fail("expected <plist version=\"1.0\">");
        }
        skipSpace();
        PlistValue root = value(0);
        skipSpace();
        expect("</plist>");
        skipSpace();
        // Only whitespace may follow the closing tag.
        if (pos_ != s_.size()) fail("content after </plist>");
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        // The offset is the zero-based cursor at the moment of failure.
        throw PlistError(what + " at byte " + std::to_string(pos_));
    }

    bool startsWith(std::string_view prefix) const { return s_.substr(pos_).starts_with(prefix); }

    void expect(std::string_view token) {
        if (!startsWith(token)) fail("expected " + std::string(token));
        pos_ += token.size();
    }

    void skipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    // Reads "<name>" or "<name/>"; returns the name and whether it was empty.
    std::pair<std::string, bool> openTag() {
        if (pos_ >= s_.size() || s_[pos_] != '<') fail("expected an element");
        // Both forms begin with '<!'. Without these checks they would fail later with the less
        // specific "expected an element name".
        if (startsWith("<!--")) fail("comments are not supported");
        if (startsWith("<![CDATA[")) fail("CDATA is not supported");
        ++pos_;
        std::string name;
        while (pos_ < s_.size() && s_[pos_] >= 'a' && s_[pos_] <= 'z') name.push_back(s_[pos_++]);
        if (name.empty()) fail("expected an element name");
        // Only "/>" or ">" may follow the name, so any space or attribute, as in "<string
        // a=\"x\">", is refused.
        if (startsWith("/>")) {
            pos_ += 2;
            return {name, true};
        }
        if (startsWith(">")) {
            ++pos_;
            return {name, false};
        }
        fail("unexpected attribute or character in <" + name + ">");
    }

    void closeTag(const std::string& name) { expect("</" + name + ">"); }

    // Character data up to the next '<', with the five predefined entities.
    std::string text() {
        std::string out;
        // Stops at any '<', so a literal '<' in text must be written as an entity. "&amp;lt;"
        // decodes to the four characters "&lt;", because "&amp;" matches first and "lt;" is copied
        // as it stands.
        while (pos_ < s_.size() && s_[pos_] != '<') {
            const char c = s_[pos_];
            if (c == '&') {
                static constexpr std::pair<std::string_view, char> entities[] = {
                    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
                bool matched = false;
                for (const auto& [entity, ch] : entities) {
                    if (startsWith(entity)) {
                        out.push_back(ch);
                        pos_ += entity.size();
                        matched = true;
                        break;
                    }
                }
                if (!matched) fail("unsupported entity");
                continue;
            }
            // Tab, LF and CR are allowed; bytes from 0x80 up pass through unchecked.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                fail("control character in text");
            out.push_back(c);
            ++pos_;
        }
        return out;
    }

    PlistValue value(int depth) {
        if (depth > kMaxDepth) fail("nesting too deep");
        auto [name, empty] = openTag();
        PlistValue v;
        // "<true/>" and "<true></true>" are both accepted, but "<true> </true>" fails because
        // closeTag expects no text in between.
        if (name == "true" || name == "false") {
            v.kind = PlistValue::Kind::boolean;
            v.flag = name == "true";
            if (!empty) closeTag(name);
        } else if (name == "string") {
            v.kind = PlistValue::Kind::string;
            // "<string/>" yields an empty text.
            if (!empty) {
                v.text = text();
                closeTag(name);
            }
        } else if (name == "array") {
            v.kind = PlistValue::Kind::array;
            if (!empty) {
                skipSpace();
                // If the input ends here, startsWith is false and the next value call fails in
                // openTag, so the loop cannot spin.
                while (!startsWith("</")) {
                    v.items.push_back(value(depth + 1));
                    skipSpace();
                }
                closeTag(name);
            }
        } else if (name == "dict") {
            v.kind = PlistValue::Kind::dict;
            if (!empty) {
                skipSpace();
                while (!startsWith("</")) {
                    // Duplicate keys are kept here; only jobFromPlist rejects them. "<key/>" gives
                    // an empty key.
                    auto [keyName, keyEmpty] = openTag();
                    if (keyName != "key") fail("expected <key> in <dict>");
                    std::string key;
                    if (!keyEmpty) {
                        key = text();
                        closeTag("key");
                    }
                    skipSpace();
                    // Refuses a key followed directly by its dictionary's closing tag.
                    if (startsWith("</")) fail("key without a value");
                    // Keys and items are pushed together, so keys[i] always names items[i].
                    v.keys.push_back(std::move(key));
                    v.items.push_back(value(depth + 1));
                    skipSpace();
                }
                closeTag(name);
            }
        } else {
            fail("unsupported element <" + name + ">");
        }
        return v;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

const char* kindName(PlistValue::Kind kind) {
    switch (kind) {
        case PlistValue::Kind::string: return "string";
        case PlistValue::Kind::boolean: return "boolean";
        case PlistValue::Kind::array: return "array";
        case PlistValue::Kind::dict: return "dictionary";
    }
    // Reached only for a value outside the four enumerators.
    return "value";
}

void requireKind(const std::string& key, const PlistValue& v, PlistValue::Kind kind) {
    if (v.kind != kind)
        throw PlistError(key + " must be a " + kindName(kind) + ", not a " + kindName(v.kind));
}

}  // namespace

bool isValidLabel(std::string_view label) {
    // Besides the length limit, the character set excludes '/', and the leading-dot rule refuses
    // "." and "..".
    if (label.empty() || label.front() == '.' || label.size() > 255) return false;
    for (const char c : label) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

PlistValue parsePlist(std::string_view xml) { return Reader(xml).document(); }

LaunchdJob jobFromPlist(const PlistValue& root) {
    if (root.kind != PlistValue::Kind::dict) throw PlistError("the top level must be a dictionary");
    LaunchdJob job;
    std::set<std::string> seen;
    // Keys are handled in document order, and each value's kind is checked before it is used.
    for (std::size_t i = 0; i < root.keys.size(); ++i) {
        const std::string& key = root.keys[i];
        const PlistValue& v = root.items[i];
        // set::insert returns false for a key already seen, so a second Label is refused.
        if (!seen.insert(key).second) throw PlistError("duplicate key " + key);
        if (key == "Label") {
            requireKind(key, v, PlistValue::Kind::string);
            if (!isValidLabel(v.text)) throw PlistError("Label is not a plain name: " + v.text);
            job.label = v.text;
        } else if (key == "ProgramArguments") {
            requireKind(key, v, PlistValue::Kind::array);
            for (const auto& item : v.items) {
                requireKind("each of ProgramArguments", item, PlistValue::Kind::string);
                job.programArguments.push_back(item.text);
            }
            if (job.programArguments.empty()) throw PlistError("ProgramArguments is empty");
            // Only the first argument must be absolute: "bin/x" is refused, while later arguments
            // are not checked.
            if (job.programArguments.front().empty() || job.programArguments.front().front() != '/')
                throw PlistError("the program path must be absolute");
        } else if (key == "RunAtLoad") {
            requireKind(key, v, PlistValue::Kind::boolean);
            job.runAtLoad = v.flag;
        } else if (key == "KeepAlive") {
            requireKind(key, v, PlistValue::Kind::boolean);
            job.keepAlive = v.flag;
        } else if (key == "StandardErrorPath") {
            requireKind(key, v, PlistValue::Kind::string);
            if (v.text.empty() || v.text.front() != '/') throw PlistError("StandardErrorPath must be absolute");
            job.standardErrorPath = v.text;
        } else {
            throw PlistError("unsupported key " + key);
        }
    }
    // These checks run after the loop, so key order does not matter; RunAtLoad and KeepAlive
    // default to false.
    if (job.label.empty()) throw PlistError("missing Label");
    if (job.programArguments.empty()) throw PlistError("missing ProgramArguments");
    return job;
}

LaunchdJob parseJob(std::string_view xml) { return jobFromPlist(parsePlist(xml)); }

}  // namespace kelvane::launchd
