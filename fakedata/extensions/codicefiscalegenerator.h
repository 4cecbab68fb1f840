#pragma once

#include "core/datetime.h"

#include <QtCore/QString>

namespace vintrell::fakedata::extensions::italy {

/// The Italian tax code of a person: three letters of the last name, three of the first name,
/// birth year, month letter, day (plus 40 for a woman), a place code and a check letter.
class CodiceFiscaleGenerator
{
public:
    /// The month letters, January to December.
    static constexpr std::u16string_view monthChars = u"ABCDEHLMPRST";

    /// The 16-character code; without validChecksum the check letter is one past the right one.
    /// An empty last name fails with core::ArgumentError; a last name starting with a character
    /// outside A..Z (after upper-casing) fails with KeyNotFoundError.
    static QString Generate(const QString &lastName, const QString &firstName, const core::DateTime &birthday,
                            bool male, bool validChecksum = true);
    /// Upper-cased letters A..Z of name: consonants (for a first name of four or more consonants
    /// without the second), then vowels, padded with "X" to three.
    static QString GetFiscalCodeSqueezedName(const QString &name, bool isFirstName);
    /// The check letter of the first 15 characters (plus one when validChecksum is false).
    static QChar ComputeChecksumCodiceFiscale(const QString &fifteen, bool validChecksum);
    /// Value of a character at an even (1-based) position: digits 0..9, letters 0..25.
    static int EvenValue(QChar c);
    /// Value of a character at an odd (1-based) position, from the published odd table.
    static int OddValue(QChar c);
};

} // namespace vintrell::fakedata::extensions::italy
