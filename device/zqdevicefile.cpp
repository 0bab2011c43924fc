/*
 * Saves a device's settings as XML and reads them back. Saving builds the whole document in
 * memory, the controller's element inside ZqDevice and the modules inside Modules, and writes the
 * file only when no module reported a problem. Reading descends the same way, from initFromFile
 * through readXMLData to readXMLModules and the modules. They all advance one shared reader, so an
 * error raised at any depth ends the loops above it, and initFromFile looks for it once at the
 * end.
 */
#include "zqdevice.h"
#include "zqdevice_p.h"
#include "zqlogdevice.h"

#include "zqdamagedfile.h"
#include "zqfilewriter.h"
#include "zqxmltable.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// The controller's name becomes an element name, so it must be valid as one; saveFile checks that
// first. A module's problem does not stop the writing: it is noted with the module's class name
// for the returned text.
QString ZqDevice::writeXMLData(QXmlStreamWriter &writer)
{
    writer.writeStartElement(d->m_name);
    if (d->m_interface == interfaceSerial)
        writer.writeAttribute(QStringLiteral("VCP"), getPortName());
    else if (d->m_interface == interfaceEthernet)
        writer.writeAttribute(QStringLiteral("IP"), d->m_address.toString());
    writer.writeAttribute(QStringLiteral("UID96"), d->m_uid);
    writer.writeAttribute(QStringLiteral("ver"), d->m_version.toString());
    writer.writeAttribute(QStringLiteral("typeFW"), d->m_typeFW);
    writer.writeStartElement(QStringLiteral("Modules"));
    QString first;
    for (ZqModule *module : qAsConst(d->m_modules)) {
        // The class name is the key in the file: readXMLModules matches elements against it, so a
        // renamed module class no longer finds its settings in files saved before.
        const QString name = QString::fromLatin1(module->metaObject()->className());
        writer.writeStartElement(name);
        const QString why = module->writeXMLData(writer);
        if (!why.isEmpty())
            ZqXmlTable::note(first, name + QStringLiteral(": ") + why);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    return first;
}

// Reads the element only when it bears this device's name, or when the device has none yet and
// takes the element's. Another valid name leaves the device as it was, without a report.
void ZqDevice::readXMLData(QXmlStreamReader &reader)
{
    const bool wasReady = isReady();
    qCDebug(lcDevice) << "ZqDevice::readXMLData<<<";
    const QString element = reader.name().toString();
    if (!element.isEmpty() && !isValidName(element)) {
        reportUnusableName(element);
    } else if (element == d->m_name || d->m_name.isEmpty()) {
        if (!element.isEmpty())
            d->m_name = element;
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString uid = attributes.value(QStringLiteral("UID96")).toString();
        const QString port = attributes.value(QStringLiteral("VCP")).toString();
        const QString ip = attributes.value(QStringLiteral("IP")).toString();
        const QString typeFW = attributes.value(QStringLiteral("typeFW")).toString();
        // An absent attribute leaves the present value. VCP goes before IP, and neither changes
        // the link of an open device, as the init calls then return false.
        if (!uid.isEmpty())
            setUID96(uid);
        if (!port.isEmpty())
            initSerialPort(port);
        else if (!ip.isEmpty())
            initUdpSocket(QHostAddress(ip));
        if (!typeFW.isEmpty())
            d->m_typeFW = typeFW;
        while (!reader.atEnd()) {
            reader.readNext();
            if ((reader.isStartElement() || reader.isEndElement()) && reader.name() == d->m_name)
                break;
            if (reader.isStartElement() && reader.name() == QLatin1String("Modules"))
                readXMLModules(reader, wasReady);
        }
    }
    qCDebug(lcDevice) << "ZqDevice::readXMLData>>>" << reader.atEnd();
}

// A module given twice would set its settings twice, the later winning: the
// file is damaged there.
void ZqDevice::readXMLModules(QXmlStreamReader &reader, bool wasReady)
{
    QHash<QString, qint64> seen;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == QLatin1String("Modules"))
            return;
        if (!reader.isStartElement())
            continue;
        const QString name = reader.name().toString();
        ZqModule *found = nullptr;
        for (ZqModule *module : qAsConst(d->m_modules)) {
            if (name == QLatin1String(module->metaObject()->className())) {
                found = module;
                break;
            }
        }
        // A ready device keeps the modules the controller reported.
        if (!found && !wasReady)
            found = createModule(name);
        if (!found)
            continue;
        // Only module elements count: an unknown element's children are read on as such.
        if (seen.contains(name)) {
            // The raised error makes atEnd() true for the loops above as well, and readProblem
            // later reports it with its line. What the first copy of the module set stays.
            reader.raiseError(tr("the module %1 is given twice (first at line %2)").arg(name).arg(seen.value(name)));
            return;
        }
        seen.insert(name, reader.lineNumber());
        found->readXMLData(reader);
    }
}

// With failure given, the reason goes to the caller alone; without it, out through sendMessage.
bool ZqDevice::writeToFile(const QString &fileName, QString *failure)
{
    qCDebug(lcDevice) << "ZqDevice::writeToFile" << d->m_name << fileName;
    const QString why = saveFile(fileName);
    if (why.isEmpty())
        return true;
    qCDebug(lcDevice) << "ZqDevice::writeToFile" << why;
    if (failure)
        *failure = why;
    else
        emit sendMessage(this, why, 0);
    return false;
}

// Empty when written; otherwise why not, and the old file is untouched.
QString ZqDevice::saveFile(const QString &fileName)
{
    if (!isValidName(d->m_name)) {
        return tr("The controller configuration %1 was not saved: no usable controller name \"%2\"")
            .arg(fileName, d->m_name.left(40));
    }
    QByteArray document;
    QXmlStreamWriter writer(&document);
    writer.setAutoFormatting(true);
    // Set before writeStartDocument, which puts the encoding's name into the XML declaration.
    writer.setCodec("Windows-1251");
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("ZqDevice"));
    const QString unheld = writeXMLData(writer);
    writer.writeEndElement();
    writer.writeEndDocument();
    // The next start would refuse the whole file.
    if (!unheld.isEmpty())
        return tr("The controller configuration %1 was not saved, it would not read back: %2").arg(fileName, unheld);
    QString error;
    if (ZqFileWriter::save(fileName, document, &error))
        return QString();
    return tr("The controller configuration %1 was not saved: %2").arg(fileName, error);
}

ZqFileProblem ZqDevice::readProblem(const QXmlStreamReader &reader, bool deviceElement)
{
    if (reader.hasError())
        return {int(reader.lineNumber()), reader.errorString()};
    if (!deviceElement)
        return {0, tr("no controller element in ZqDevice")};
    return {};
}

// False only when the file cannot be opened, and then problem is not written. A damaged file still
// returns true: the damage goes to problem, or through sendMessage without one, and settings read
// before it stay.
bool ZqDevice::initFromFile(const QString &fileName, ZqFileProblem *problem)
{
    qCDebug(lcDevice) << "ZqDevice::initFromFile" << fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader reader(&file);
    bool deviceElement = false;
    // Beyond any controller's settings: not read at all.
    const ZqFileProblem tooLarge = ZqDamagedFile::sizeProblem(file.size());
    // Reading goes on past the controller's element to the end of the document, so that damage
    // behind it is found too.
    while (!tooLarge.isDamaged() && !reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("ZqDevice") && reader.readNextStartElement()) {
            deviceElement = true;
            readXMLData(reader);
        }
    }
    const ZqFileProblem found = tooLarge.isDamaged() ? tooLarge : readProblem(reader, deviceElement);
    if (problem)
        *problem = found;
    if (found.isDamaged()) {
        qCDebug(lcDevice) << "ZqDevice::initFromFile" << found.reason << found.line;
        if (!problem) {
            emit sendMessage(this, tr("Error in the controller configuration %1 line %2: %3")
                                       .arg(fileName)
                                       .arg(found.line)
                                       .arg(found.reason),
                             0);
        }
    }
    file.close();
    if (!getModule(typeMConnect))
        createModule(typeMConnect);
    return true;
}

// The path lies in the program's built-in resources: initFromFile can read it, but nothing can be
// saved there.
QString ZqDevice::defaultConfigFile()
{
    Q_INIT_RESOURCE(device);
    return QStringLiteral(":/data/veskarconfig/TQR71B.xml");
}
