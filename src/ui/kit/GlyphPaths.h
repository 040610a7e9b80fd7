/*
 * Holds icon shapes as compile-time text in three forms: single path strings, two-tone sets of up
 * to three paths, and a table that finds a path by its symbol name. Nothing is parsed or allocated
 * here; callers receive pointers to string literals. In the path text capital commands take
 * absolute coordinates and small ones are relative to the current point, so moving a shape means
 * changing its capitals and its opening M. Some table rows reuse the string constants declared
 * above them, while others carry their own text even where the name or the shape is the same.
 */
#pragma once

#include "ui/kit/AccentGlyph.h"

#include <string_view>

namespace tarnwick {

// Every icon of the application as SVG path data, compiled in. The design box each is drawn in is given with it
// (24 for line glyphs and tab icons, 16 for the launcher glyphs, 40 for the claw mark). No instances.
struct GlyphPaths {
    GlyphPaths() = delete;

    // Line glyphs, 24-unit box, stroked.
    static constexpr const char *refresh = "M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4v4h-4";
    // The frame is left open from (12,5) to (19,12) so that the arrow can leave through its upper
    // right corner: the shaft runs from (11,13) to (19,5), where the head's two sides meet.
    static constexpr const char *externalLink =
        "M12 5H7a2 2 0 0 0-2 2v10a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2v-5M11 13l8-8M14 5h5v5";
    // From (5,12.5) down to (9.5,17), then up to (19,7.5).
    static constexpr const char *checkMark = "M5 12.5l4.5 4.5L19 7.5";
    // The front sheet is closed and spans 9 to 19 both ways. The back sheet is an open line that
    // starts at (15,9) and ends at (9,15), both on the front sheet's edges, so no line of it shows
    // through the front. Moving one sheet means moving those two ends as well.
    static constexpr const char *copy =
        "M10.5 9h7a1.5 1.5 0 0 1 1.5 1.5v7a1.5 1.5 0 0 1-1.5 1.5h-7A1.5 1.5 0 0 1 9 17.5v-7A1.5 1.5 0 0 1 10.5 9Z"
        "M15 9V6.5A1.5 1.5 0 0 0 13.5 5h-7A1.5 1.5 0 0 0 5 6.5v7A1.5 1.5 0 0 0 6.5 15H9";
    // Both strokes are 14 long and cross at (12,12), the middle of the box, so the mark stays in
    // place when it is turned.
    static constexpr const char *plus = "M12 5v14M5 12h14";
    // The last piece, from 17 to 17.5, is the dot of the exclamation mark: a very short line,
    // because this glyph is stroked and has no filled parts.
    static constexpr const char *warning = "M12 4l9 15.5H3L12 4ZM12 10v4.5M12 17v.5";
    // It spans 10 to 14.5 in height, so its middle is 12.25 and not 12: a half turn about the
    // box's centre sets it a quarter unit higher.
    static constexpr const char *chevron = "M7.5 10l4.5 4.5 4.5-4.5"; // points down; callers turn it
    // The table's "bell" row points at this text, so a change here shows there too. The clapper is
    // a separate open arc from (10,20.5) to (14,20.5), bulging downwards to 22.5.
    static constexpr const char *bell = "M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15L6 16.5ZM10 20.5a2 2 0 0 0 4 0";
    // Each head is two half arcs because SVG leaves out an arc that ends where it starts. The
    // space closing the first line is needed: without it "5.4" and "1.9" would join and read as
    // 5.41 and .9. The table's "person.2" row shares this text.
    static constexpr const char *people =
        "M13 8a3.5 3.5 0 1 1-7 0a3.5 3.5 0 1 1 7 0ZM3.5 19.5c.6-3.6 3-5.5 6-5.5s5.4 "
        "1.9 6 5.5M19 9a2.5 2.5 0 1 1-5 0a2.5 2.5 0 1 1 5 0ZM17.5 14c1.9.3 3.1 1.8 3.5 4";
    // Three dots ("more"), each a circle of radius 0.8 drawn as two half arcs.
    static constexpr const char *moreDots =
        "M5.8 12a.8.8 0 1 1-1.6 0a.8.8 0 1 1 1.6 0ZM12.8 12a.8.8 0 1 1-1.6 0a.8.8 0 "
        "1 1 1.6 0ZM19.8 12a.8.8 0 1 1-1.6 0a.8.8 0 1 1 1.6 0Z";
    // Two speech bubbles, the town-invite mark (in place of a system symbol, which Linux does not have).
    static constexpr const char *chatBubbles =
        "M4 4.5h9A1.5 1.5 0 0 1 14.5 6v5a1.5 1.5 0 0 1-1.5 1.5H8.5l-3 2.5v-2.5H4A1.5 1.5 0 0 1 2.5 11V6A1.5 1.5 0 0 1 "
        "4 4.5ZM17 8.5h3A1.5 1.5 0 0 1 21.5 10v5a1.5 1.5 0 0 1-1.5 1.5h-1.5V19l-3-2.5H12A1.5 1.5 0 0 1 10.5 15v-.5";

    // Launcher glyphs, 16-unit box.
    static constexpr int launcherBox = 16;
    // A drive: a rounded box with a short line inside.
    static constexpr const char *cleanUp =
        "M4 4h8a2 2 0 0 1 2 2v4a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2ZM5 9.5h3";
    // The inner arc must end where the outer one began: (6.4,3) plus (6.6,6.6) gives (13,9.6).
    // This is not what symbol("moon") returns; that row has its own path for the 24-unit box.
    static constexpr const char *moon = "M13 9.6A5.5 5.5 0 1 1 6.4 3a4.4 4.4 0 0 0 6.6 6.6Z";
    // Two people, the second half hidden behind the first.
    static constexpr const char *agents =
        "M8.5 5.5a2.5 2.5 0 1 1-5 0a2.5 2.5 0 1 1 5 0M1.8 13.5c0-2.4 1.9-4.2 4.2-4.2s4.2 1.8 4.2 4.2M10.8 "
        "3.3a2.3 2.3 0 0 1 0 4.4M12 9.6c1.4.6 2.2 2 2.2 3.9";
    static constexpr const char *barChart = "M3 13V8M8 13V3M13 13V6";

    // The brand mark, 40-unit box, filled: one closed outline of cubic curves (three hooked talons on a rounded
    // base), ending with a line back to its start.
    static constexpr const char *clawOutline =
        "M6.5 30.5C3.5 21.5 5.8 10.5 12.5 4C11 10.5 12.4 16 15.5 19.8C15.6 12.4 18.4 6.2 24.5 2.5"
        "C21.8 9.2 22.6 15.2 25 20C26.4 14 29.6 9.4 35 7C32.2 13.6 35.8 22.4 33.6 29.6"
        "C31.8 35 26.2 37.6 20 37.6C14.2 37.6 9.6 35.4 7.6 32.4L6.5 30.5Z";

    // Two-tone tab icons, 24-unit box.
    static constexpr AccentGlyph::Geometry sliders{
        "M4 8h16M4 16h16",
        "M11.4 8a2.4 2.4 0 1 1-4.8 0a2.4 2.4 0 1 1 4.8 0ZM17.4 16a2.4 2.4 0 1 1-4.8 0a2.4 2.4 0 1 1 4.8 0Z", nullptr};
    // The bell's outline stays open between (14.4,5.5) and (18,11.5) to make room for the badge, a
    // circle of radius 2.6 around (18,6.2). A larger badge needs a wider gap: its left edge is at
    // 15.4, one unit from the outline's end.
    static constexpr AccentGlyph::Geometry bellBadge{
        "M14.4 5.5A6 6 0 0 0 6 11v5.5L4.5 18h15L18 16.5v-5M10 20.5a2 2 0 0 0 4 0",
        "M20.6 6.2a2.6 2.6 0 1 1-5.2 0a2.6 2.6 0 1 1 5.2 0Z", nullptr};
    // The parts are told apart by position, so the nullptr in the middle keeps the waves in third
    // place. Both waves are centred on height 12, like the speaker: 9.5 to 14.5 and 7 to 17.
    static constexpr AccentGlyph::Geometry speaker{"M4 9.5h3.5L12 5.5v13l-4.5-4H4Z", nullptr,
                                                   "M15.5 9.5a3.5 3.5 0 0 1 0 5M18 7a7 7 0 0 1 0 10"};
    // The table's "terminal" row draws the same frame, prompt and cursor as one path with its own
    // copy of the text, so an edit here has to be repeated there to keep the two alike.
    static constexpr AccentGlyph::Geometry terminal{
        "M5.5 5h13A1.5 1.5 0 0 1 20 6.5v11a1.5 1.5 0 0 1-1.5 1.5h-13A1.5 1.5 0 0 1 4 17.5v-11A1.5 1.5 0 0 1 5.5 5Z",
        nullptr, "M8 10l2.5 2L8 14M12.5 14H16"};
    // The stand starts at 16.5, the frame's lower edge (15 plus the corner radius 1.5). If the
    // frame's height changes, the stand and the foot at 19.5 have to move with it.
    static constexpr AccentGlyph::Geometry monitor{
        "M5 4.5h14a1.5 1.5 0 0 1 1.5 1.5v9a1.5 1.5 0 0 1-1.5 1.5H5A1.5 1.5 0 0 "
        "1 3.5 15V6A1.5 1.5 0 0 1 5 4.5ZM12 16.5v3M8.5 19.5h7",
        nullptr, "M8.5 8v2.5M12 7.5v5M15.5 9v2.5"};
    // The s command mirrors the control point before it. The first curve ends at (12,14.5) with a
    // level tangent, so the shoulders pass the middle without a kink and come down at (19,19.5).
    static constexpr AccentGlyph::Geometry person{"M15.5 8.5a3.5 3.5 0 1 1-7 0a3.5 3.5 0 1 1 7 0Z", nullptr,
                                                  "M5 19.5c1-3.5 3.8-5 7-5s6 1.5 7 5"};
    // The outline starts and ends at the lower tip (12,19.5), and the two lobes meet at (12,7.7).
    // The S directly after the M has no earlier curve to mirror, so its first control point is the
    // tip itself.
    static constexpr AccentGlyph::Geometry heartPulse{
        "M12 19.5S4 14.6 4 9.2A3.9 3.9 0 0 1 7.9 5.3c1.7 0 3.2.9 4.1 2.4c.9-1.5 2.4-2.4 4.1-2.4A3.9 3.9 0 0 1 20 9.2c0 "
        "5.4-8 10.3-8 10.3Z",
        nullptr, "M7 12h2.5l1.5-2.5 2 4.5 1.5-2H17"};
    // The page's cut corner runs from (14,3.5) to (18,7.5), and the fold's two lines join exactly
    // these points; a bigger fold changes both pieces.
    static constexpr AccentGlyph::Geometry document{"M6 3.5h8l4 4v13H6ZM14 3.5v4h4", nullptr,
                                                    "M9 11.5h6M9 15h6M9 18h3.5"};
    // The one two-tone icon here that fills all three places: the ring, the dot centred at
    // (12,7.9), and the stem from 11 to 16.5.
    static constexpr AccentGlyph::Geometry info{"M20.5 12a8.5 8.5 0 1 1-17 0a8.5 8.5 0 1 1 17 0Z",
                                                "M13.1 7.9a1.1 1.1 0 1 1-2.2 0a1.1 1.1 0 1 1 2.2 0Z", "M12 11v5.5"};
    // The outline is the same text as in the table's "icloud" and "cloud" rows, which lack the
    // line inside it.
    static constexpr AccentGlyph::Geometry cloud{"M7.5 18.5a4 4 0 0 1-.6-8A5.5 5.5 0 0 1 17.5 9a4.8 4.8 0 0 1-.5 9.5Z",
                                                 nullptr, "M9.5 15.5l2-2 1.5 1.5 2.5-2.5"};

    // The sidebar's symbols, keyed by their symbol names (24-unit box, stroked like the line glyphs). Later
    // pages add their own rows here.
    struct Symbol {
        // Compared whole and with case; it is the lookup key and need not match the name of any
        // constant above.
        const char *name;
        // Either a literal of its own or one of the constants above, which must be declared before
        // the table because its initializer reads them.
        const char *path;
    };
    // The compiler counts the rows, so one can be added without touching a size. Long paths are
    // split into adjacent literals that are joined with nothing between them: a break between two
    // numbers needs a space kept on one side, while a break before a command letter or a minus
    // sign does not.
    static constexpr Symbol symbols[] = {
        {"chart.bar", "M5.5 19v-6M10.5 19V5.5M15.5 19v-9M20.5 19v-3.5M3.5 19.5h17"},
        {"trophy", "M8 4.5h8v5a4 4 0 0 1-8 0ZM8 6.5H5.5a2.5 2.5 0 0 0 2.5 4M16 6.5h2.5a2.5 2.5 0 0 1-2.5 4"
                   "M12 13.5V17M9.5 17h5M8.5 20h7"},
        {"moon", "M19.5 14.5A8 8 0 1 1 9.5 4.5a6.5 6.5 0 0 0 10 10Z"},
        {"internaldrive", "M4 13.5l2.2-7.2A1.5 1.5 0 0 1 7.6 5.3h8.8a1.5 1.5 0 0 1 1.4 1l2.2 7.2M4 13.5h16v4"
                          "a1.5 1.5 0 0 1-1.5 1.5h-13A1.5 1.5 0 0 1 4 17.5ZM16 16.25h1"},
        {"person.2", people},
        {"dollarsign.circle", "M20.5 12a8.5 8.5 0 1 1-17 0a8.5 8.5 0 1 1 17 0ZM14.5 9.2c-.4-.9-1.3-1.4-2.5-1.4"
                              "c-1.5 0-2.5.8-2.5 1.9c0 2.6 5.2 1.4 5.2 4.2c0 1.1-1.1 2-2.7 2c-1.3 0-2.3-.6-2.7-1.6"
                              "M12 6.3v1.5M12 16.2v1.5"},
        {"display", "M4.5 5h15A1.5 1.5 0 0 1 21 6.5v9a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 15.5v-9A1.5 1.5 0 0 "
                    "1 4.5 5ZM12 17v3M8 20h8"},
        {"speaker.wave.2", "M4 9.5h3.5L12 5.5v13l-4.5-4H4ZM15.5 9.5a3.5 3.5 0 0 1 0 5M18 7a7 7 0 0 1 0 10"},
        {"gearshape", "M18 12a6 6 0 1 1-12 0a6 6 0 1 1 12 0ZM14.5 12a2.5 2.5 0 1 1-5 0a2.5 2.5 0 1 1 5 0Z"
                      "M12 3.5V6M12 18v2.5M3.5 12H6M18 12h2.5M7.76 7.76L5.99 5.99M16.24 16.24l1.77 1.77"
                      "M7.76 16.24l-1.77 1.77M16.24 7.76l1.77-1.77"},
        {"chevron.left", "M14.5 6l-6 6 6 6"},
        {"chevron.right", "M9.5 6l6 6-6 6"},
        {"arrow.right", "M4.5 12h15M13.5 6l6 6-6 6"},
        // The clean-up pages, the worktrees page and the Awake pages.
        {"trash", "M4.5 6.5h15M9.5 6.5V5a1 1 0 0 1 1-1h3a1 1 0 0 1 1 1v1.5M6.5 6.5l.9 12a1.5 1.5 0 0 0 1.5 1.4h6.2"
                  "a1.5 1.5 0 0 0 1.5-1.4l.9-12M10 10.5v6M14 10.5v6"},
        {"xmark", "M6.5 6.5l11 11M17.5 6.5l-11 11"},
        {"bell", bell},
        {"clock.arrow.circlepath", "M4.5 12a7.5 7.5 0 1 0 2.2-5.3M4.5 4v4h4M12 8.5V12l2.5 2"},
        {"arrow.clockwise", refresh},
        {"link", "M10 14a3.5 3.5 0 0 0 5 0l3-3a3.5 3.5 0 0 0-5-5l-1 1M14 10a3.5 3.5 0 0 0-5 0l-3 3a3.5 3.5 0 0 0 5 5"
                 "l1-1"},
        {"square.on.square", "M9.5 9.5h9a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1v-9a1 1 0 0 1 1-1Z"
                             "M15.5 9.5V5.5a1 1 0 0 0-1-1h-9a1 1 0 0 0-1 1v9a1 1 0 0 0 1 1h3"},
        {"folder", "M3.5 7A1.5 1.5 0 0 1 5 5.5h4l2 2h8A1.5 1.5 0 0 1 20.5 9v8.5A1.5 1.5 0 0 1 19 19H5a1.5 1.5 0 0 1"
                   "-1.5-1.5Z"},
        {"folder.fill", "M3.5 7A1.5 1.5 0 0 1 5 5.5h4l2 2h8A1.5 1.5 0 0 1 20.5 9v8.5A1.5 1.5 0 0 1 19 19H5a1.5 1.5 0 "
                        "0 1-1.5-1.5ZM3.5 10.5h17"},
        {"icloud", "M7.5 18.5a4 4 0 0 1-.6-8A5.5 5.5 0 0 1 17.5 9a4.8 4.8 0 0 1-.5 9.5Z"},
        {"cursorarrow", "M6 4l12 7.5-5.2 1.2 3 5.6-2.3 1.2-3-5.6L6 17.5Z"},
        // The cloud sessions' section and walkthrough.
        {"cloud", "M7.5 18.5a4 4 0 0 1-.6-8A5.5 5.5 0 0 1 17.5 9a4.8 4.8 0 0 1-.5 9.5Z"},
        {"book.closed", "M7 4.5h10.5a.5.5 0 0 1 .5.5v14.5H7a1.5 1.5 0 0 1-1.5-1.5V6A1.5 1.5 0 0 1 7 4.5Z"
                        "M5.5 18A1.5 1.5 0 0 1 7 16.5h11"},
        {"play.circle", "M20.5 12a8.5 8.5 0 1 1-17 0a8.5 8.5 0 1 1 17 0ZM10 8.5v7l5.5-3.5Z"},
        {"arrow.turn.left.up", "M8 4.5L4.5 8 8 11.5M4.5 8h9a5 5 0 0 1 5 5v6.5"},
        {"shippingbox.fill", "M12 3.5l8 4v9l-8 4-8-4v-9ZM4 7.5l8 4 8-4M12 11.5v9M8 5.5l8 4"},
        {"shippingbox", "M12 3.5l8 4v9l-8 4-8-4v-9ZM4 7.5l8 4 8-4M12 11.5v9"},
        {"arrow.triangle.branch", "M7 4.5v15M7 14.5c0-4 10-3 10-7V4.5M14.5 7L17 4.5 19.5 7"},
        {"square.stack.3d.up", "M12 4l8 4-8 4-8-4ZM4 12l8 4 8-4M4 16l8 4 8-4"},
        {"hammer", "M13.5 4.5l6 6-2 2-6-6ZM12.5 8.5L4.5 16.5a1.4 1.4 0 0 0 2 2l8-8"},
        // The backups page's Python, build and cache groups.
        {"chevron.left.forwardslash.chevron.right", "M8 7.5L3.5 12 8 16.5M16 7.5l4.5 4.5-4.5 4.5M13.5 5.5l-3 13"},
        {"gearshape.2", "M13.5 14.5a4 4 0 1 1-8 0a4 4 0 1 1 8 0ZM11 14.5a1.5 1.5 0 1 1-3 0a1.5 1.5 0 1 1 3 0Z"
                        "M9.5 10.5v-2M9.5 18.5v2M5.5 14.5h-2M13.5 14.5h2M6.67 11.67l-1.41-1.41M12.33 17.33l1.41 1.41"
                        "M6.67 17.33l-1.41 1.41M12.33 11.67l1.41-1.41"
                        "M19.7 6.5a2.2 2.2 0 1 1-4.4 0a2.2 2.2 0 1 1 4.4 0ZM17.5 4.3V2.8M17.5 8.7v1.5M15.3 6.5h-1.5"
                        "M19.7 6.5h1.5"},
        {"archivebox", "M3.5 5h17v4h-17ZM5 9v9.5A1.5 1.5 0 0 0 6.5 20h11a1.5 1.5 0 0 0 1.5-1.5V9M10 12.5h4"},
        // The indexer page's agent folders.
        {"sparkle",
         "M12 3.5c.8 4.6 3.9 7.7 8.5 8.5-4.6.8-7.7 3.9-8.5 8.5-.8-4.6-3.9-7.7-8.5-8.5 4.6-.8 7.7-3.9 8.5-8.5Z"},
        {"circle.dashed", "M19.83 10.34A8 8 0 0 1 19.83 13.66M18.71 16.36A8 8 0 0 1 16.36 18.71"
                          "M13.66 19.83A8 8 0 0 1 10.34 19.83M7.64 18.71A8 8 0 0 1 5.29 16.36"
                          "M4.17 13.66A8 8 0 0 1 4.17 10.34M5.29 7.64A8 8 0 0 1 7.64 5.29"
                          "M10.34 4.17A8 8 0 0 1 13.66 4.17M16.36 5.29A8 8 0 0 1 18.71 7.64"},
        {"eye", "M2.5 12s3.5-6.5 9.5-6.5 9.5 6.5 9.5 6.5-3.5 6.5-9.5 6.5S2.5 12 2.5 12ZM14.5 12a2.5 2.5 0 1 1-5 0a2.5 2.5 0 1 1 5 0Z"},
        {"lock", "M6.5 11h11a1 1 0 0 1 1 1v7a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1v-7a1 1 0 0 1 1-1ZM8.5 11V8a3.5 3.5 0 0 1 7 0v3"},
        {"iphone", "M8.5 3.5h7A1.5 1.5 0 0 1 17 5v14a1.5 1.5 0 0 1-1.5 1.5h-7A1.5 1.5 0 0 1 7 19V5a1.5 1.5 0 0 1 1.5-1.5Z"
                   "M10.5 17.5h3"},
        {"laptopcomputer", "M5.5 6h13a1 1 0 0 1 1 1v9h-15V7a1 1 0 0 1 1-1ZM2.5 16h19l-1 2.5h-17Z"},
        {"bolt", "M13 3L5.5 13.5H11L10 21l7.5-10.5H12Z"},
        {"checkmark.seal", "M12 3l2.2 1.6 2.7-.1.8 2.6 2.2 1.6-.9 2.6.9 2.6-2.2 1.6-.8 2.6-2.7-.1L12 21l-2.2-1.6-2.7.1"
                           "-.8-2.6-2.2-1.6.9-2.6-.9-2.6 2.2-1.6.8-2.6 2.7.1ZM8.5 12.2l2.3 2.3 4.7-4.7"},
        {"hand.raised", "M8 12.5V6a1.5 1.5 0 0 1 3 0v5.5M11 11V4.5a1.5 1.5 0 0 1 3 0V11M14 11V6a1.5 1.5 0 0 1 3 0v7"
                        "c0 4-2.5 7-6 7c-2.5 0-4-1.2-5.3-3.3L4 13.2a1.5 1.5 0 0 1 2.5-1.6L8 13.5"},
        {"terminal", "M5.5 5h13A1.5 1.5 0 0 1 20 6.5v11a1.5 1.5 0 0 1-1.5 1.5h-13A1.5 1.5 0 0 1 4 17.5v-11A1.5 1.5 0 0 "
                     "1 5.5 5ZM8 10l2.5 2L8 14M12.5 14H16"},
        {"macwindow", "M4.5 5h15A1.5 1.5 0 0 1 21 6.5v11a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5v-11A1.5 1.5 0 "
                      "0 1 4.5 5ZM3 9h18M6 7h.5M8.5 7h.5"},
        {"clock", "M20.5 12a8.5 8.5 0 1 1-17 0a8.5 8.5 0 1 1 17 0ZM12 7.5V12l3 2"},
        {"leaf", "M5 19c0-8 5-14 14-14c0 9-6 14-14 14ZM5 19l8-8"},
        {"powerplug", "M9 3.5v4M15 3.5v4M7 7.5h10v4a5 5 0 0 1-10 0ZM12 16.5v4"},
        {"battery.25percent", "M4.5 8h13A1.5 1.5 0 0 1 19 9.5v5a1.5 1.5 0 0 1-1.5 1.5h-13A1.5 1.5 0 0 1 3 14.5v-5"
                              "A1.5 1.5 0 0 1 4.5 8ZM21 10.5v3M6 10.5v3"},
        {"thermometer.medium", "M10 14.5V5a2 2 0 0 1 4 0v9.5a4 4 0 1 1-4 0ZM12 17.5V10"},
        {"switch.2",
         "M3.5 8h7M17.5 8h3M17.5 8a2.5 2.5 0 1 1-5 0a2.5 2.5 0 1 1 5 0ZM3.5 16h3M13.5 16h7M11.5 16a2.5 2.5 0 "
         "1 1-5 0a2.5 2.5 0 1 1 5 0Z"},
        {"arrow.uturn.backward", "M9 14.5L4.5 10 9 5.5M4.5 10h10a5 5 0 0 1 0 10h-3"},
        // The sound pack tiles; a closed outline, which the tiles also fill.
        {"play.fill", "M8.5 5.5v13l10-6.5Z"},
        // The setup guide's props and the no-sounds tile.
        {"rectangle.bottomhalf.inset.filled",
         "M4.5 5h15A1.5 1.5 0 0 1 21 6.5v11a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 "
         "3 17.5v-11A1.5 1.5 0 0 1 4.5 5ZM6 13h12v3H6Z"},
        {"mic", "M12 3.5a2.5 2.5 0 0 1 2.5 2.5v5.5a2.5 2.5 0 0 1-5 0V6A2.5 2.5 0 0 1 12 3.5ZM6.5 11a5.5 5.5 0 0 0 11 0"
                "M12 16.5v4M9 20.5h6"},
        {"speaker.slash", "M4 9.5h3.5L12 5.5v13l-4.5-4H4ZM15.5 9.5l5 5M20.5 9.5l-5 5"},
        // The Sounds page: the volume ends, the quiet times' moon and their remove button.
        {"speaker.fill", "M4 9.5h3.5L12 5.5v13l-4.5-4H4Z"},
        {"speaker.wave.3.fill", "M3 9.5h3.5L11 5.5v13l-4.5-4H3ZM14 10a2.5 2.5 0 0 1 0 4M16.5 7.5a6 6 0 0 1 0 9"
                                "M19 5a9.5 9.5 0 0 1 0 14"},
        {"moon.fill", "M19.5 14.5A8 8 0 1 1 9.5 4.5a6.5 6.5 0 0 0 10 10Z"},
        {"minus.circle", "M20.5 12a8.5 8.5 0 1 1-17 0a8.5 8.5 0 1 1 17 0ZM8 12h8"},
        // The Team page's job box: its submit button.
        {"arrow.up", "M12 19.5V5M6 10.5L12 4.5l6 6"},
    };
    // The path of the symbol named `name`; nullptr for a name not in the table.
    static constexpr const char *symbol(std::string_view name) {
        // A plain walk from the top, so if a name were listed twice the earlier row would answer
        // and the later one would never be reached.
        for (const Symbol &entry : symbols) {
            // The view compares length and characters, not addresses, so a part of a name does not
            // match: "chevron" finds nothing, although "chevron.left" and "chevron.right" are
            // there. An empty name finds nothing either.
            if (name == entry.name) {
                // Points at a string literal that lives as long as the program; the caller neither
                // copies it to keep it nor frees it.
                return entry.path;
            }
        }
        // Names of constants are not searched: "refresh" ends here, while "arrow.clockwise"
        // returns that constant's path. Test the result before using it as text.
        return nullptr;
    }
};

} // namespace tarnwick
