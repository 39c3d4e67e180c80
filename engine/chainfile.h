#pragma once

#include <QString>

class FxChain;
struct ChainXmlReadOptions;

// Chain files: one chain on its own, shared between songs ("./FxChains", or with its loops
// "./Tracks"). The document's root "Cadenzio" has the type "ChainFx" and holds one
// "ChainInfo". GUI thread.

// Writes the chain as its shared file (named by its shared name), with its loops when
// includeLoops or when it is shared as a track (their data files then go to "Records"
// beside the file). Saved through a temporary file; false, logged, when it cannot be.
bool writeChainFile(const QString& path, FxChain& chain, bool includeLoops);

// Reads the first "ChainInfo" of the file's root into the chain, the loops' data from
// "Records" beside it. The type is not checked. False, the chain untouched, for a file
// that is missing, damaged (logged) or holds no chain element.
bool readChainFile(const QString& path, FxChain& chain, const ChainXmlReadOptions& options);
