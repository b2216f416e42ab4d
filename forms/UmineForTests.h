#pragma once

#include "Umine.h"

#include <functional>
#include <utility>

// What the tests change in the main window; included by the tests alone.
class TFmineForTests
{
public:
    // The date the gallery's anchors carry, in place of today's.
    static void setDatePiece(TFmine& window, std::function<QString()> datePiece)
    {
        window.m_datePiece = std::move(datePiece);
    }
};
