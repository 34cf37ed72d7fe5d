/*
 * Turns input names into cursors and gives each cursor its id and name. LoadCursorInputs takes the
 * files in turn through LoadCursorInput and joins the results into one list. The two signature
 * checks load no cursors, and a read error there is just a negative answer. Standard input comes
 * from StdinFile, which keeps its bytes, so checking "-" uses nothing up before the load.
 */
#include <array>
#include <memory>

#include "cli/cursors.h"
#include "cursors/cursorreader.h"
#include "io/mappedfile.h"
#include "io/scopeguard.h"
#include "io/streams.h"
#include "io/text.h"
#include "library/filenames.h"

namespace tn::cli {

std::optional<std::vector<TCursor>> LoadCursorInput(const std::string &file, bool keepGoing) {
  std::vector<TCursor> cursors;
  try {
    cursors = ReadCursorFile(file == "-" ? StdinFile() : TMappedFile::Open(file));
  } catch (const RunError &) {
    throw;
  } catch (const std::exception &e) {
    const std::string text = ErrorText(e, file);
    if (!keepGoing)
      throw RunError(text);
    Console::Get().Error(text);
    return std::nullopt;
  }
  return cursors;
}

std::optional<TCursorFileKind> SniffCursorInput(const std::string &file) {
  try {
    if (file == "-")
      return SniffCursorFile(StdinFile()->Bytes());
    return SniffCursorFile(TMappedFile(file).Bytes());
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

bool IsCursorInput(const std::string &file) {
  try {
    TCursorFileKind kind;
    if (file == "-") {
      kind = SniffCursorFile(StdinFile()->Bytes());
    } else {
      // Twelve bytes tell both kinds: the file is not mapped for them.
      std::array<std::uint8_t, 12> head{};
      TFileStream stream(file);
      // The span ends at the count Read gives, so a file shorter than twelve bytes is not judged
      // by the zeros left in head.
      kind = SniffCursorFile(std::span(head.data(), stream.Read(head.data(), head.size())));
    }
    return kind == TCursorFileKind::Cur || kind == TCursorFileKind::Ani;
  } catch (const std::exception &) {
    return false;
  }
}

std::vector<TCursor> LoadCursorInputs(const Inputs &inputs) {
  Console &console = Console::Get();
  std::vector<TCursor> all;
  std::vector<std::string> without;
  // Runs on leaving by an exception too, so files already found without cursors are still told
  // when a later one stops the run.
  const ScopeGuard report([&] {
    console.EndProgress();
    ReportWithoutIcons(without, !all.empty(), inputs.Strict, "no cursors found");
  });
  const std::size_t n = inputs.Files.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (n > 1)
      console.Progress("Reading " + std::to_string(i + 1) + " of " + std::to_string(n) + ": " +
                       inputs.Files[i]);
    // A file that failed has had its error printed, so it is not also listed as without cursors.
    if (auto cursors = LoadCursorInput(inputs.Files[i], inputs.KeepGoing)) {
      if (cursors->empty())
        without.push_back(inputs.Files[i]);
      for (TCursor &c : *cursors)
        all.push_back(std::move(c));
    }
  }
  return all;
}

std::string CursorId(const TCursor &cursor, std::size_t inFile) {
  return cursor.Source.Resource ? ResourceText(cursor.Source) : std::to_string(inFile);
}

std::string CursorName(const TCursor &cursor, std::size_t inFile) {
  // From "-" with no resource and inFile 3 the name is "STDIN_3".
  const std::string file = cursor.Source.File == "-" ? "STDIN" : IconBaseName(cursor.Source.File);
  return file + "_" + CursorId(cursor, inFile);
}

bool MatchesResource(const TIconSource &source, const std::string &id) {
  // MatchesId takes an icon, so an empty one is made to carry the source.
  TAdvancedIcon named;
  named.SetSource(source);
  return MatchesId(named, id);
}

const char *CursorKindName(const TCursor &cursor) {
  return cursor.Kind == TCursorKind::Ani ? "ani" : "cur";
}

} // namespace tn::cli
