#include "script/scriptkeywords.h"

#include <algorithm>

namespace {

constexpr bool byWord(const ScriptKeyword& a, const ScriptKeyword& b)
{
    return a.word < b.word;
}

// The table ordered by word for a binary search; each word keeps its own code.
constexpr auto keywordsByWord = [] {
    auto sorted = scriptKeywords;
    std::sort(sorted.begin(), sorted.end(), byWord);
    return sorted;
}();

} // namespace

int32_t lookUpScriptCode(std::string_view word)
{
    const auto found = std::lower_bound(keywordsByWord.begin(), keywordsByWord.end(), ScriptKeyword{word, 0}, byWord);
    return found != keywordsByWord.end() && found->word == word ? found->code : -1;
}
