#pragma once

#include <QStringView>

// What part a case-folded word plays in a number, in German or English alike: the speech
// service writes "fünf", "zweiundzwanzig", "twenty-first" or "three pm" in words while it
// listens and as "5", "22", "21st" or "3 p.m." in its final text. Words are recognised, never
// turned into values, so a number reads the same in any formatting the service chooses.
namespace NumberWords {

enum class Role {
    none,   // not part of a number
    number, // a number word ("drei", "dreihundertste", "twelfth") or digits ("12", "21st", "3pm")
    unit,   // belongs to a neighbouring number: "Prozent", "%", "Euro", "€", "Uhr", "p.m.", "minus"
    joiner, // belongs to a number only between two of its words: "und", "and", "Komma", "point"
};

Role role(QStringView word);

// A sign that can belong to a number ("%", "€", "°", "-"), a word of its own beside it.
bool isSign(char32_t c);

}
