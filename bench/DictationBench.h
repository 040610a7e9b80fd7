#pragma once

#include <QStringList>
#include <QTextStream>

namespace tarnwick::bench {

// The dictation command of tarnwick-bench:
//   dictation-decode [--seconds N] [--phrase TEXT]   synthesises about N seconds (20 by default) of speech with
//       espeak-ng, loads the packaged US English PocketSphinx model, and runs the speech through a transcription
//       session twice: all at once (the real-time factor: decoding time over audio time) and paced as a
//       microphone delivers it (the time from the end of input to the final text)
// Answers the process's exit code, or -1 when the command is not this one.
class DictationBench {
public:
    static int run(const QStringList &arguments, QTextStream &out);
};

} // namespace tarnwick::bench
