/*
 * Wraps one chain's XML in a document of its own and finds it there again, leaving the conversion
 * to the chain; both directions point its track's documentPath at the file first.
 */
#include "engine/chainfile.h"

#include "app/filehelpers.h"
#include "engine/fxchain.h"
#include "files/xmlfile.h"
#include "model/track.h"

#include <vector>

namespace {

const QString recordsFolder = QStringLiteral("Records");

} // namespace

bool writeChainFile(const QString& path, FxChain& chain, bool includeLoops)
{
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "ChainFx");
    if (chain.track)
        chain.track->documentPath = path;
    ChainXmlWriteOptions options;
    options.includeTrack = includeLoops || chain.sharedAsTrack;
    // includeLoops alone brings in the track but does not ask for loop data files.
    options.loopDataFiles = chain.sharedAsTrack;
    options.asSharedFile = true;
    root->append_node(chain.writeXml(document, options));
    return writeXmlFile(path, document);
}

bool readChainFile(const QString& path, FxChain& chain, const ChainXmlReadOptions& options)
{
    std::vector<char> buffer;
    XmlDocument document;
    if (readXmlFile(path.toStdString(), buffer, document) != XmlFileState::Parsed)
        return false;
    const XmlNode* root = rootElement(document);
    const XmlNode* element = root ? root->first_node("ChainInfo") : nullptr;
    if (!element)
        return false;
    // Set only once the element is found, so that a failed read keeps the old path.
    if (chain.track)
        chain.track->documentPath = path;
    chain.readXml(element, recordsFolder, options, path);
    return true;
}
