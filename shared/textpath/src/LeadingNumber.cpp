#include "quillo/PathCore.h"

#include <locale>
#include <sstream>
#include <string>

namespace quillo {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the text as a cursor that steps over blanks wherever they stand.
class BlankSkippingReader {
public:
    explicit BlankSkippingReader(std::string_view text) : text_(text) {}

    char peek() {
        while (pos_ < text_.size() && isBlank(text_[pos_]))
            ++pos_;
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    void take() { ++pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Appends the digits at the cursor; returns how many there were.
int takeDigits(BlankSkippingReader& reader, std::string& out) {
    int count = 0;
    while (isDigit(reader.peek())) {
        out += reader.peek();
        reader.take();
        ++count;
    }
    return count;
}

} // namespace

double LeadingNumber(std::string_view text) {
    BlankSkippingReader reader(text);
    std::string number;
    bool negative = false;
    if (reader.peek() == '+' || reader.peek() == '-') {
        negative = reader.peek() == '-';
        reader.take();
    }
    int digits = takeDigits(reader, number);
    if (reader.peek() == '.') {
        reader.take();
        number += '.';
        digits += takeDigits(reader, number);
    }
    if (digits == 0)
        return 0.0;

    // An exponent counts only when digits follow it; otherwise the number ends before the 'e'.
    if (reader.peek() == 'e' || reader.peek() == 'E') {
        std::string exponent = "e";
        reader.take();
        if (reader.peek() == '+' || reader.peek() == '-') {
            exponent += reader.peek();
            reader.take();
        }
        if (takeDigits(reader, exponent) > 0)
            number += exponent;
    }

    // The classic locale keeps '.' as the decimal point whatever the process locale is;
    // a number too large for a double reads as the largest finite one, so callers round it safely.
    std::istringstream in(number);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    return negative ? -value : value;
}

} // namespace quillo
