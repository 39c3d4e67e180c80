// The named audio ports of AsioDeviceManager and their port files.
#include "engine/asiodevicemanager.h"
#include "engine/audioportlist.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/enginecontext.h"
#include "files/xmlfile.h"
#include "model/enginelocks.h"

#include <QHash>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

bool sameSlot(const AudioPortMapping* port, const QString& driverName, int32_t direction, const QString& mappedName)
{
    return port && port->driverName == driverName && port->direction == direction && port->mappedName == mappedName;
}

// The slots (driver, direction, name) a port list takes. A name already taken gets "2"
// appended until it is free; the number of "2"s last given to a name is remembered, so
// that a file repeating one name thousands of times loads in linear time.
class PortSlotIndex {
public:
    explicit PortSlotIndex(const std::vector<AudioPortMapping*>& ports)
    {
        for (const AudioPortMapping* port : ports) {
            if (port)
                taken.insert(slotKey(port->driverName, port->direction, port->mappedName));
        }
    }

    // Gives port the first free form of its name and takes that slot.
    void takeFreeName(AudioPortMapping* port)
    {
        const QString asked = slotKey(port->driverName, port->direction, port->mappedName);
        int twos = twosGiven.value(asked, 0);
        QString name = port->mappedName + QString(twos, QLatin1Char('2'));
        while (taken.contains(slotKey(port->driverName, port->direction, name))) {
            ++twos;
            name += QLatin1Char('2');
        }
        twosGiven.insert(asked, twos);
        port->mappedName = name;
        taken.insert(slotKey(port->driverName, port->direction, name));
    }

private:
    static QString slotKey(const QString& driverName, int32_t direction, const QString& mappedName)
    {
        return driverName + QChar(0x1f) + QString::number(direction) + QChar(0x1f) + mappedName;
    }

    QSet<QString> taken;
    QHash<QString, int> twosGiven;
};

// "Input3", "Output-1": the channel's default name, as the port file writes it.
QString defaultPortName(int32_t direction, int32_t channel)
{
    return (direction == AudioPortMapping::output ? QStringLiteral("Output") : QStringLiteral("Input"))
           + QString::number(channel);
}

// One IOMapping of a port file as written, before it is checked.
struct PortEntry {
    QString driverName;
    int32_t channel = 0;
    QString mappedName;
    int32_t direction = AudioPortMapping::input;
};

// An entry the reader cannot use: unusable is set when a number of it is damaged (as
// opposed to a mapping without a name, which is only left out).
std::optional<PortEntry> readPortEntry(const XmlNode* element, int index, const QString& path, bool& unusable)
{
    PortEntry entry;
    unusable = false;
    readXmlText(element, "DriverName", entry.driverName);
    // A number that cannot be read leaves the mapping out rather than reading it wrong.
    const QString source = QStringLiteral("Audio port file ") + path;
    if (!readXmlNumber(source, element, "Direction", entry.direction)
        || !readXmlNumber(source, element, "No", entry.channel)) {
        unusable = true;
        return std::nullopt;
    }
    readXmlText(element, "MappedName", entry.mappedName);
    // Chains find ports by name only: a port without one could never be used.
    if (entry.mappedName.isEmpty())
        return std::nullopt;
    if (entry.direction != AudioPortMapping::input && entry.direction != AudioPortMapping::output) {
        logMessage(QStringLiteral("Audio port file %1: IOMapping %2 has Direction=\"%3\"; the mapping is left out")
                       .arg(path)
                       .arg(index)
                       .arg(entry.direction),
                   true);
        unusable = true;
        return std::nullopt;
    }
    return entry;
}

} // namespace

AudioPortFile::AudioPortFile() = default;
AudioPortFile::~AudioPortFile() = default;
AudioPortFile::AudioPortFile(AudioPortFile&&) noexcept = default;
AudioPortFile& AudioPortFile::operator=(AudioPortFile&&) noexcept = default;

void AsioDeviceManager::addPort(AudioPortMapping* port, bool lock)
{
    if (!port)
        return;
    if (port->mappedName.isEmpty()) {
        delete port; // the list owns what it is given, what it refuses too
        return;
    }
    // Nothing reads the port before it joins the list: its buffer (first touched memory
    // of a long block takes a while) and the longer list are made aside, the list
    // swapped in with one short hold and the old one freed after it. Only this thread
    // changes the list.
    PortSlotIndex(ioMappedNamePtrList).takeFreeName(port);
    applyBufferRule(port);
    std::vector<AudioPortMapping*> ports = ioMappedNamePtrList;
    ports.push_back(port);
    LockIf locker(engineMutex, lock);
    ioMappedNamePtrList.swap(ports);
}

void AsioDeviceManager::fitPortBuffersUnlocked()
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    const int32_t frames = asioDriverState.blockSize;
    for (AudioPortMapping* port : ioMappedNamePtrList) {
        if (!port)
            continue;
        if (!portTakesBuffer(port, currentDriverName))
            port->freeBuffer();
        else if (!port->holdsBlockOf(frames))
            port->allocateBuffer(frames);
    }
}

void AsioDeviceManager::refitPortBuffers()
{
    std::vector<std::unique_ptr<float[]>> buffers(ioMappedNamePtrList.size());
    for (size_t i = 0; i < buffers.size(); ++i) {
        const AudioPortMapping* port = ioMappedNamePtrList[i];
        if (port && portTakesBuffer(port, currentDriverName))
            buffers[i] = std::make_unique<float[]>(size_t(asioDriverState.blockSize));
    }
    const QMutexLocker locker(&engineMutex);
    for (size_t i = 0; i < buffers.size(); ++i) {
        if (AudioPortMapping* port = ioMappedNamePtrList[i])
            port->exchangeBuffer(buffers[i], asioDriverState.blockSize);
    }
}

void AsioDeviceManager::reallocatePortBuffer(AudioPortMapping* port, bool lock)
{
    if (!port)
        return;
    LockIf locker(engineMutex, lock);
    applyBufferRule(port);
}

AudioPortMapping* AsioDeviceManager::findOrCreatePort(const QString& mappedName, int32_t direction, bool* existed,
                                                      bool create, bool reallocate)
{
    if (mappedName.isEmpty())
        return nullptr;
    const auto found =
        std::find_if(ioMappedNamePtrList.begin(), ioMappedNamePtrList.end(), [&](const AudioPortMapping* port) {
            return sameSlot(port, currentDriverName, direction, mappedName);
        });
    if (found != ioMappedNamePtrList.end()) {
        AudioPortMapping* port = *found;
        if (port->channel == AudioPortMapping::unmapped)
            port->freeBuffer();
        else if (reallocate)
            applyBufferRule(port);
        if (existed)
            *existed = true;
        return port;
    }
    if (existed)
        *existed = false;
    if (!create)
        return nullptr;
    auto* port = new AudioPortMapping(currentDriverName, AudioPortMapping::unmapped, mappedName, direction);
    addPort(port, false);
    if (owner)
        owner->audioPortsCreated();
    return port;
}

// The list with the new ports, named and given buffers, and sorted, is made aside and
// swapped in with one short hold.
void AsioDeviceManager::createDefaultPorts(int32_t direction, bool create, bool lock)
{
    if (!owner)
        return;
    const int32_t channels =
        direction == AudioPortMapping::output ? asioDriverState.outputChannels : asioDriverState.inputChannels;
    std::vector<AudioPortMapping*> ports = ioMappedNamePtrList;
    PortSlotIndex takenSlots(ports);
    int created = 0;
    for (int32_t channel = 0; channel < channels && create; ++channel) {
        const bool exists = std::any_of(ports.begin(), ports.end(), [&](const AudioPortMapping* port) {
            return port && port->direction == direction && port->driverName == currentDriverName
                   && port->channel == channel;
        });
        if (exists)
            continue;
        auto* port = new AudioPortMapping(currentDriverName, channel, defaultPortName(direction, channel), direction);
        takenSlots.takeFreeName(port);
        if (portTakesBuffer(port, currentDriverName))
            port->allocateBuffer(asioDriverState.blockSize);
        ports.push_back(port);
        ++created;
    }
    if (audioIOShownInAlphabeticOrder)
        std::stable_sort(ports.begin(), ports.end(), comparePorts);
    {
        LockIf locker(engineMutex, lock);
        ioMappedNamePtrList.swap(ports);
    }
    for (int i = 0; i < created; ++i)
        owner->audioPortsCreated();
}

bool AsioDeviceManager::comparePorts(const AudioPortMapping* first, const AudioPortMapping* second)
{
    if (!first || !second)
        return false;
    if (first->direction != second->direction)
        return first->direction < second->direction;
    if (first->channel != second->channel)
        return first->channel < second->channel;
    return first->mappedName.toUtf8() < second->mappedName.toUtf8();
}

std::optional<AudioPortFile> AsioDeviceManager::parseAsioConfig(const QString& path) const
{
    std::vector<char> buffer;
    XmlDocument document;
    if (readXmlFile(path.toStdString(), buffer, document, configurationFileBytes) != XmlFileState::Parsed)
        return std::nullopt;
    const XmlNode* root = rootElement(document);
    if (!root) {
        logMessage(QStringLiteral("Audio port file %1 has no root element; it is not read").arg(path), true);
        return std::nullopt;
    }

    AudioPortFile file;
    std::vector<PortEntry> entries;
    int index = 0;
    for (const XmlNode* element = root->first_node("IOMapping"); element;
         element = element->next_sibling("IOMapping")) {
        bool unusable = false;
        if (std::optional<PortEntry> entry = readPortEntry(element, index, path, unusable))
            entries.push_back(*entry);
        if (unusable)
            ++file.unusableMappings;
        ++index;
    }

    // The running driver's channel counts tell which channels of its ports exist.
    const bool driverRuns = isDriverLoaded();
    file.currentDriverName = currentDriverName;
    readXmlText(root, "CurrentDriverName", file.currentDriverName);
    PortSlotIndex takenSlots(std::vector<AudioPortMapping*>{});
    for (const PortEntry& entry : entries) {
        const bool outsideDriver = entry.channel != AudioPortMapping::unmapped
                                   && (entry.channel < 0
                                       || (driverRuns && entry.driverName == currentDriverName
                                           && !channelWithinDriver(entry.channel, entry.direction)));
        if (outsideDriver)
            logMessage(QStringLiteral("Audio port file %1: port \"%2\" of driver \"%3\" names channel %4, which the "
                                      "driver does not have; the port is left unmapped")
                           .arg(path, entry.mappedName, entry.driverName)
                           .arg(entry.channel),
                       true);
        const int32_t channel = outsideDriver ? AudioPortMapping::unmapped : entry.channel;
        auto port = std::make_unique<AudioPortMapping>(entry.driverName, channel, entry.mappedName, entry.direction);
        takenSlots.takeFreeName(port.get());
        // The buffers are made here, outside the engine's lock, for the driver the file
        // makes current.
        if (portTakesBuffer(port.get(), file.currentDriverName))
            port->allocateBuffer(asioDriverState.blockSize);
        file.ports.push_back(std::move(port));
    }
    return file;
}

void AsioDeviceManager::adoptAsioConfig(AudioPortFile& file, bool lock)
{
    std::vector<AudioPortMapping*> fresh;
    fresh.reserve(file.ports.size());
    for (std::unique_ptr<AudioPortMapping>& port : file.ports)
        fresh.push_back(port.release());
    file.ports.clear();
    retiredPorts.reserve(retiredPorts.size() + ioMappedNamePtrList.size());
    LockIf locker(engineMutex, lock);
    retirePorts(fresh);
    currentDriverName = file.currentDriverName;
}

bool AsioDeviceManager::readAsioConfig(const QString& path, bool lock)
{
    std::optional<AudioPortFile> file = parseAsioConfig(path);
    if (!file)
        return false;
    adoptAsioConfig(*file, lock);
    return true;
}

bool AsioDeviceManager::writeAsioConfig(const QString& path) const
{
    return writeAudioPortFile(*this, path, currentDriverName);
}

bool writeAudioPortFile(const AsioDeviceManager& devices, const QString& path, const QString& driverName)
{
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "AsioDriverList");
    setXmlAttribute(document, root, "CurrentDriverName", driverName);
    for (const AudioPortMapping* port : devices.ioMappedNamePtrList) {
        if (!port)
            continue;
        XmlNode* element = appendElement(document, root, "IOMapping");
        setXmlAttribute(document, element, "DriverName", port->driverName);
        setXmlAttribute(document, element, "Name", defaultPortName(port->direction, port->channel));
        setXmlAttribute(document, element, "Direction", port->direction);
        setXmlAttribute(document, element, "No", port->channel);
        setXmlAttribute(document, element, "MappedName", port->mappedName);
    }
    return writeXmlFile(QString::fromStdString(resolvePath(path.toStdString())), document);
}

// A port holds a block buffer only while the engine can use it: a mapped port of the
// current driver (driverName) on a channel the driver has and the engine processes.
bool AsioDeviceManager::portTakesBuffer(const AudioPortMapping* port, const QString& driverName) const
{
    return asioDriverState.blockSize >= 1 && port->driverName == driverName && port->channel >= 0
           && port->channel < (port->direction == AudioPortMapping::output ? maxEngineOutputs : maxEngineInputs)
           && (!isDriverLoaded() || channelWithinDriver(port->channel, port->direction));
}

void AsioDeviceManager::applyBufferRule(AudioPortMapping* port)
{
    if (portTakesBuffer(port, currentDriverName))
        port->allocateBuffer(asioDriverState.blockSize);
    else
        port->freeBuffer();
}

bool AsioDeviceManager::channelWithinDriver(int32_t channel, int32_t direction) const
{
    return channel
           < (direction == AudioPortMapping::output ? asioDriverState.outputChannels : asioDriverState.inputChannels);
}

// The list becomes fresh; the old records live on, without buffers, for the chains that
// still point at them until they are re-bound by name. The caller has reserved room in
// retiredPorts, so nothing is allocated here (it runs under the engine's lock).
void AsioDeviceManager::retirePorts(std::vector<AudioPortMapping*>& fresh)
{
    ioMappedNamePtrList.swap(fresh);
    for (AudioPortMapping* port : fresh) {
        if (!port)
            continue;
        port->freeBuffer();
        retiredPorts.push_back(port);
    }
    fresh.clear();
}

bool AsioDeviceManager::detachPort(AudioPortMapping* port)
{
    const auto found = std::find(ioMappedNamePtrList.begin(), ioMappedNamePtrList.end(), port);
    if (!port || found == ioMappedNamePtrList.end())
        return false;
    ioMappedNamePtrList.erase(found);
    return true;
}

void AsioDeviceManager::sortPorts(bool lock)
{
    LockIf locker(engineMutex, lock);
    std::stable_sort(ioMappedNamePtrList.begin(), ioMappedNamePtrList.end(), comparePorts);
}
