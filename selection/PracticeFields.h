#pragma once

#include <QString>

#include <string>

namespace selection {

// The main window's practice fields as the selection window sees them: the character sets of
// fields 1 and 2, field 3's text, and what stands between practice words.
class PracticeFields {
public:
    // field: 1 or 2.
    virtual QString characterSet(int field) const = 0;
    virtual void setCharacterSet(int field, const QString& characters) = 0;
    // Lines end with CR LF, LF or CR.
    virtual void setFreeText(std::u16string_view text) = 0;
    virtual std::u16string groupSeparator() const = 0;

protected:
    ~PracticeFields() = default;
};

} // namespace selection
