#pragma once

#include "selection/PracticeFields.h"

// The selection window alone: no main window's fields to read or fill.
class NoPracticeFields final : public selection::PracticeFields {
public:
    QString characterSet(int) const override { return {}; }
    void setCharacterSet(int, const QString&) override {}
    void setFreeText(std::u16string_view) override {}
    std::u16string groupSeparator() const override { return u" "; }
};
