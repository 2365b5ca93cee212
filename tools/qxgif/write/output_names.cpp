// Output names and the checks on a name template.
#include "output_names.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace qxtool {
namespace {

// The default's least width: names of files of fewer frames keep the form
// they always had.
constexpr int DEFAULT_NUMBER_WIDTH = 3;
constexpr const char *CONVERSIONS = "use %s (the file's stem), %d or %0Nd (the frame number, padded to N digits) "
                                    "and %% (a %)";

// Anything below 10 counts as one digit, 0 included; 1000 gives 4.
int digitsOf(int64_t n) {
    int digits = 1;
    for (; n >= 10; n /= 10) ++digits;
    return digits;
}

// The width is a minimum: 7 at width 3 becomes 007, while 12345 stays whole.
std::string padded(int32_t number, int width) {
    std::string digits = std::to_string(number);
    if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), '0');
    return digits;
}

// The path operator adds a separator only where dir lacks one, and an empty dir leaves the name
// alone.
std::string joinPath(const std::string &dir, const std::string &name) {
    return (std::filesystem::path(dir) / name).string();
}

} // namespace

// Width 0 on the number leaves the padding to name(), which knows the frame count. parse() never
// yields 0: its plain %d is width 1.
NameTemplate::NameTemplate()
    : parts_{{Kind::Stem, "", 0}, {Kind::Text, "-", 0}, {Kind::Number, "", 0}, {Kind::Text, ".png", 0}} {}

// Scans the text once from left to right into a local list, so out keeps its old template whenever
// this returns false.
bool NameTemplate::parse(const std::string &text, NameTemplate &out, std::string &why) {
    const std::string quoted = "--name '" + text + "': ";
    if (text.empty()) {
        why = "option --name needs a file name template, such as %s-%04d.png";
        return false;
    }
    std::vector<Part> parts;
    int numbers = 0;
    // Neighbouring literal characters share one Text part, an escaped percent sign too: a%%b
    // becomes the single text a%b.
    auto addText = [&parts](char c) {
        if (parts.empty() || parts.back().kind != Kind::Text) parts.push_back({Kind::Text, "", 0});
        parts.back().text += c;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/' || c == '\\') {
            why = quoted + "a name may not hold '" + std::string(1, c) + "': the frames go into --out DIR";
            return false;
        }
        // Without the cast, the bytes of UTF-8 letters would be negative where char is signed, and
        // would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            why = "option --name: a name may not hold control characters"; // nor may a message line
            return false;
        }
        if (c != '%') {
            addText(c);
            continue;
        }
        const std::string rest = text.substr(i + 1);
        // rfind at position 0 is a prefix test. Each branch moves i past the conversion's
        // characters after the %, and the loop's own step passes the last one read.
        if (rest.rfind('%', 0) == 0) {
            addText('%');
            i += 1;
        } else if (rest.rfind('s', 0) == 0) {
            parts.push_back({Kind::Stem, "", 0});
            i += 1;
        } else if (rest.rfind('d', 0) == 0) {
            parts.push_back({Kind::Number, "", 1});
            ++numbers;
            // Only a zero, one digit from 1 to 9 and d pass: %04d gives width 4, while %4d, %00d
            // and %012d fall through to the error.
            i += 1;
        } else if (rest.size() >= 3 && rest[0] == '0' && rest[1] >= '1' && rest[1] <= '9' && rest[2] == 'd') {
            parts.push_back({Kind::Number, "", rest[1] - '0'});
            ++numbers;
            i += 3;
        } else {
            // The conversion as printf would read it: digits, then a letter.
            size_t end = 0;
            while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
            // For %12x the digits end at 2, so the message quotes %12x; substr stops at the text's
            // end when no letter follows.
            why = rest.empty() ? quoted + "a lone % at the end; " + CONVERSIONS
                               : quoted + "unknown '%" + rest.substr(0, end + 1) + "'; " + CONVERSIONS;
            return false;
        }
    }
    // Exactly one number is required, whereas the stem may be missing or repeated.
    if (numbers != 1) {
        why = quoted + (numbers == 0 ? "no frame number in it: every frame would get the same name; "
                                     : "the frame number more than once; ") +
              CONVERSIONS;
        return false;
    }
    out.parts_ = std::move(parts);
    return true;
}

std::string NameTemplate::name(const std::string &stem, int32_t number, int32_t frameCount) const {
    std::string name;
    for (const Part &p : parts_) {
        switch (p.kind) {
        case Kind::Text: name += p.text; break;
        case Kind::Stem: name += stem; break;
        case Kind::Number:
            // With width 0, a file of 250 frames gets three digits and one of 12000 gets five, so
            // its frame 7 is 00007.
            name += padded(number, p.width > 0 ? p.width : std::max(DEFAULT_NUMBER_WIDTH, digitsOf(frameCount)));
            break;
        }
    }
    return name;
}

// Writes the name with %d in the number's place and doubles literal percent signs, so a stem
// holding %d cannot pass for the number. The default template with stem a gives a-%d.png. Widths
// are left out, so compare only keys from the same template.
std::string NameTemplate::clashKey(const std::string &stem) const {
    std::string key;
    for (const Part &p : parts_) {
        switch (p.kind) {
        case Kind::Text:
            for (char c : p.text) key += c == '%' ? "%%" : std::string(1, c);
            break;
        case Kind::Stem:
            for (char c : stem) key += c == '%' ? "%%" : std::string(1, c);
            break;
        case Kind::Number: key += "%d"; break;
        }
    }
    return key;
}

std::string framePath(const std::string &outDir, const NameTemplate &names, const std::string &stem, int32_t number,
                      int32_t frameCount) {
    return joinPath(outDir, names.name(stem, number, frameCount));
}

std::string sheetPath(const std::string &outDir, const std::string &stem) {
    return joinPath(outDir, stem + "-sheet.png");
}

// A directory that already exists counts as success.
bool makeOutputDir(const std::string &dir, std::string &why) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // The check after a failed step would say why it fails, not why the
    // step did: a dangling link is "File exists" to mkdir, absent to stat.
    if (!error && std::filesystem::is_directory(dir, error)) return true;
    // With no error code set, the path exists but is something other than a directory, so ENOTDIR
    // supplies the message.
    why = error ? error.message() : std::generic_category().message(ENOTDIR);
    return false;
}

} // namespace qxtool
