// Cuts a CSV file into records as its bytes arrive in pieces: a record ends at a
// line feed outside double quotes, and a carriage return just before it is
// dropped (CR LF and LF-only files alike). A line break inside quotes belongs to
// the field. The scan position and the quote state carry over from one piece to
// the next, so every byte is looked at once however long a record grows.
//
// A plain value; one thread at a time.
#pragma once

#include <string>
#include <string_view>

class CCsvRecordReader {
public:
    // The next piece of the file.
    void Append(std::string_view bytes);
    // The next complete record into `record`; false when the bytes so far end
    // inside a record (append more, or take the rest with Last at the end).
    bool Next(std::string& record);
    // At the end of the file: what is left, as the last record; false when
    // nothing (or only a line break's CR) is left.
    bool Last(std::string& record);

private:
    std::string m_buffer;
    size_t m_start = 0;  // where the current record starts
    size_t m_scan = 0;   // how far it has been scanned
    bool m_quoted = false;
};
