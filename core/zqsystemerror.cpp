#include "zqsystemerror.h"

#include <cerrno>
#include <cstring>
#include <locale.h>

namespace {

// The highest error number the C library names; beyond it only counts.
constexpr int lastCode = EHWPOISON;

locale_t untranslated()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

QString ZqSystemError::text(int code)
{
    return QString::fromLatin1(strerror_l(code, untranslated())).trimmed();
}

QString ZqSystemError::last()
{
    return text(errno);
}

QString ZqSystemError::of(const QString &reported)
{
    // Qt takes the text as the C library gives it in the locale of the moment.
    const QString reason = reported.trimmed();
    for (int code = 1; code <= lastCode; ++code)
        if (QString::fromLocal8Bit(std::strerror(code)).trimmed() == reason)
            return text(code);
    return reported;
}
