#pragma once
// A program's start to its first painted window, against a bare window of
// the same kind. Each start is a fresh process running this same
// executable with --child=KIND (so the shared libraries are the same and
// peak memory is the process's own); the child builds its window, shows it
// and writes "painted" once the first paint has been drawn.

#include <QObject>

class QWidget;

namespace tarvolink::bench {

// In the child: once the first paint of `window` has been drawn and
// flushed, writes "painted" to stdout and quits the event loop. Install it
// after the program's own start-up: work the program queues from the same
// paint comes after the window is on screen and is not counted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    bool seen_ = false;
};

// The KIND of --child=KIND among the arguments, or nullptr in the parent.
const char* childKind(int argc, char** argv);

// In the parent: `rounds` rounds of one `kind` and one `bareKind` start back
// to back, in turns first, and prints the medians and the median of the
// rounds' own ratios, so that a slow phase of the machine weighs on both
// sides of a round alike. `self` is argv[0].
void printStartRace(const char* self, const char* kind, const char* bareKind, const char* bareWhat, int rounds);

}  // namespace tarvolink::bench
