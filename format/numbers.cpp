/*
 * Groups a number's decimal digits in threes, counted from the right.
 */
#include "format/numbers.h"

namespace format {

std::string with_thousands(std::size_t number) {
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (std::size_t at = 0; at < digits.size(); ++at) {
        // Without the first test, 123456 would start with a comma.
        if (at > 0 && (digits.size() - at) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(digits[at]);
    }
    return grouped;
}

}  // namespace format
