#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <clocale>
#include <cstring>

// While it lives, the C library tells its messages (strerror) in German, as
// on an operator's desktop in that language. available() is false where the
// machine has no German locale or no translations of the C library.
class TranslatedMessages
{
public:
    TranslatedMessages() : saved(std::setlocale(LC_MESSAGES, nullptr))
    {
        translating = std::setlocale(LC_MESSAGES, "de_DE.UTF-8")
                      && QString::fromLocal8Bit(std::strerror(ENOSPC)) != QLatin1String("No space left on device");
    }
    ~TranslatedMessages() { std::setlocale(LC_MESSAGES, saved.constData()); }
    TranslatedMessages(const TranslatedMessages &) = delete;
    TranslatedMessages &operator=(const TranslatedMessages &) = delete;

    bool available() const { return translating; }

private:
    QByteArray saved;
    bool translating = false;
};
