#pragma once

#include <QByteArray>
#include <QLocale>

#include <clocale>

// While it lives, `locale` is the default locale and, given `numeric`
// ("de_DE.UTF-8"), the C library formats numbers by it too, as where the
// machine has that locale. Both are given back at its end.
class ScopedLocale
{
public:
    explicit ScopedLocale(const QLocale &locale, const char *numeric = nullptr)
        : m_numeric(setlocale(LC_NUMERIC, nullptr)), m_setsNumeric(numeric != nullptr)
    {
        QLocale::setDefault(locale);
        if (m_setsNumeric)
            setlocale(LC_NUMERIC, numeric);
    }
    ~ScopedLocale()
    {
        if (m_setsNumeric)
            setlocale(LC_NUMERIC, m_numeric.constData());
        QLocale::setDefault(m_kept);
    }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

private:
    const QLocale m_kept;
    const QByteArray m_numeric;
    const bool m_setsNumeric;
};
