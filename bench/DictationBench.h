#pragma once

#include <QStringList>
#include <QTextStream>

namespace tarnwick::bench {

// The dictation commands of tarnwick-bench-desktop:
//   dictation-decode [--seconds N] [--phrase TEXT] [--set OPTION VALUE]...   synthesises about N seconds (20 by
//   default) of speech with
//       espeak-ng, loads the packaged US English PocketSphinx model, and runs the speech through a transcription
//       session twice: all at once (the real-time factor: decoding time over audio time) and paced as a
//       microphone delivers it (the time from the end of input to the final text)
//   dictation-accuracy [FOLDER] [--set OPTION VALUE]... [--unpaced] [--text]   the word error rate on read speech:
//       the recordings a transcription file in FOLDER names (Debian's LibriVox sentences by default), each fed
//       through the app's own path as a microphone delivers it (48 kHz float, paced as spoken, then the session's
//       resampler, the decoder and the text rules), to the decoder directly at 16 kHz, and decoded whole as one
//       utterance; prints the rate per recording and in all for each, and the time from the end of the audio to the
//       final text. Then the same on speech the settings were not chosen on: thirty everyday sentences synthesised
//       with espeak-ng at 135 and 185 words a minute, through the app's path (fed at once), decoded whole, and
//       through the app's path with the decoder's own settings; last, the rate on both kinds of speech. `--set`
//       changes a decoder setting for the run, `--unpaced` feeds the read speech at once (the same words, no
//       timing), `--text` prints what was said and heard
// Answers the process's exit code, or -1 when the command is not this one.
class DictationBench {
public:
    static int run(const QStringList &arguments, QTextStream &out);
};

} // namespace tarnwick::bench
