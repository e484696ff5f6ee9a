// One described select-list item of the Oracle driver's cursor, with its output
// buffer and the write-back state of its column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct COracleColumnDesc {
    int32_t data_size = 0;  // as described, then the display size the buffer holds
    int16_t type = 0;       // Oracle data type code
    std::string name;
    int32_t display_size = 0;
    int16_t precision = 0;
    int16_t scale = 0;
    int16_t nullable = 0;
    std::vector<char> value;   // data size + 2 bytes
    int16_t indicator = 0;     // negative: NULL
    uint16_t returned_length = 0;
    uint16_t return_code = 0;
    std::string edited;        // the edited value (write-back)
    bool edited_null = true;
    bool key = false;          // a primary-key column
    bool updatable = false;    // type code below 105
};
