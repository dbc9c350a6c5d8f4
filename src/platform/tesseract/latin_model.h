// The Latin-script model, which reads the letters of every language written
// in Latin script (Müller, Straßenfest, Łukasz, Søren, Ærø, Åland), as the
// engine's line reader needs it.
//
// Debian's file holds a small network (455 kB) and a word list of every
// language in the script (89 MB on disk, about 240 MiB once the engine has
// unpacked it, and 1.4 s to load). The word list is left out: on the rendered
// phone screens the model without it found as many words (92.9% against
// 93.5%) and invented fewer (97.9% of the words it reported were on the page,
// against 94.9%); names, figures and single keys are in no word list.
#pragma once

#include <optional>
#include <string>

namespace tapwright::ocr {

// A trained-data file is a table of components: a 32-bit count, then one
// 64-bit offset each (-1 for a component the file lacks), then the components
// end to end, all little-endian. These are the components the LSTM line
// reader uses, by their index in that table.
enum class ModelPart : int {
  config = 0,
  lstm = 17,
  lstmPunctuation = 18,
  lstmWordList = 19,
  lstmNumbers = 20,
  lstmCharacters = 21,
  lstmRecoder = 22,
  version = 23,
};

// The file at `path` as a trained-data file in memory, with the components
// the LSTM line reader uses except its word list; nullopt when the file is
// missing, is no trained-data file or has no network.
std::optional<std::string> lineReaderModel(const std::string& path);

}  // namespace tapwright::ocr
