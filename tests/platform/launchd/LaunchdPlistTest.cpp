/*
 * Tests parseJob, which reads a launchd property list into a job with a label, program arguments,
 * the RunAtLoad and KeepAlive flags and an error-log path. It throws PlistError for anything
 * outside the narrow form it accepts. Documents are built from kHead and plist() around the
 * fragments kLabel and kProgram, so each refusal case differs from a valid job in one respect. The
 * last test also bounds nesting through parsePlist.
 */
#include <gtest/gtest.h>

#include <string>

#include "launchd/LaunchdPlist.hpp"

namespace {

using kelvane::launchd::parseJob;
using kelvane::launchd::PlistError;

// Opens the plist element but never closes it: plist() closes it, and cases that append to kHead
// directly write their own closing tags.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// The body goes straight inside the top-level dict, so it must be key/value pairs; for example
// plist(kLabel) gives a dict holding Label alone.
std::string plist(const std::string& dictBody) { return kHead + "<dict>\n" + dictBody + "</dict>\n</plist>"; }

// The smallest Label and ProgramArguments parseJob takes: the program is absolute because a
// relative one is refused.
const std::string kLabel = "<key>Label</key><string>t.job</string>";
const std::string kProgram = "<key>ProgramArguments</key><array><string>/bin/true</string></array>";

TEST(LaunchdPlist, ReadsTheInstallersForm) {
    // Indentation between elements is ignored, a raw apostrophe and spaces in a path are kept, and
    // entities are decoded only inside string content.
    const auto job = parseJob(plist(
        "    <key>Label</key>\n    <string>app.vantrel.kelvane.helper</string>\n"
        "    <key>ProgramArguments</key>\n    <array>\n"
        "        <string>/opt/Lab's Apps/kelvane-helper</string>\n        <string>--x</string>\n    </array>\n"
        "    <key>RunAtLoad</key>\n    <true/>\n"
        "    <key>KeepAlive</key>\n    <true/>\n"
        "    <key>StandardErrorPath</key>\n    <string>/tmp/a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;.log</string>\n"));
    EXPECT_EQ(job.label, "app.vantrel.kelvane.helper");
    // The apostrophe stays as written, and the arguments keep their order.
    EXPECT_EQ(job.programArguments, (std::vector<std::string>{"/opt/Lab's Apps/kelvane-helper", "--x"}));
    EXPECT_TRUE(job.runAtLoad);
    EXPECT_TRUE(job.keepAlive);
    // Each of the five predefined entities is decoded: &amp; to &, &lt; and &gt; to angle
    // brackets, &quot; and &apos; to quotes.
    EXPECT_EQ(job.standardErrorPath, "/tmp/a & b <c> \"d\" 'e'.log");
}

TEST(LaunchdPlist, DefaultsAndEmptyForms) {
    // No declaration or document type, false flags, empty string element.
    const auto job = parseJob(
        "<plist version=\"1.0\"><dict>" + kLabel +
        "<key>ProgramArguments</key><array><string>/bin/echo</string><string/></array>"
        "<key>RunAtLoad</key><false/><key>KeepAlive</key><false></false></dict></plist>\n");
    // An empty <string/> becomes an empty argument and is not dropped.
    EXPECT_EQ(job.programArguments, (std::vector<std::string>{"/bin/echo", ""}));
    EXPECT_FALSE(job.runAtLoad);
    EXPECT_FALSE(job.keepAlive);
    // When StandardErrorPath is absent, the field is left empty.
    EXPECT_TRUE(job.standardErrorPath.empty());
}

TEST(LaunchdPlist, RefusesWhatItDoesNotUnderstand) {
    // nested(n) writes n opening and then n closing array tags; nested(2) gives
    // <array><array></array></array>.
    const auto nested = [](int levels) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) open += "<array>", close += "</array>";
        return open + close;
    };
    // Ten levels must be accepted; 100000 must exceed the bound whatever its exact value.
    const std::string shallow = nested(10);
    const std::string deep = nested(100000);
    // Each entry names why its document must be refused; that reason is printed if the expectation
    // fails.
    const struct {
        const char* why;
        std::string xml;
    } cases[] = {
        {"integer element", plist(kLabel + kProgram + "<key>RunAtLoad</key><integer>1</integer>")},
        {"comment", plist("<!-- x -->" + kLabel + kProgram)},
        {"CDATA", plist("<key>Label</key><string><![CDATA[t]]></string>" + kProgram)},
        {"attribute", kHead + "<dict id=\"1\">" + kLabel + kProgram + "</dict></plist>"},
        {"other plist version", "<plist version=\"2.0\"><dict>" + kLabel + kProgram + "</dict></plist>"},
        {"unknown key", plist(kLabel + kProgram + "<key>UserName</key><string>root</string>")},
        {"duplicate key", plist(kLabel + kLabel + kProgram)},
        {"missing Label", plist(kProgram)},
        {"missing ProgramArguments", plist(kLabel)},
        {"empty ProgramArguments", plist(kLabel + "<key>ProgramArguments</key><array/>")},
        {"relative program", plist(kLabel + "<key>ProgramArguments</key><array><string>true</string></array>")},
        {"label with a slash", plist("<key>Label</key><string>a/b</string>" + kProgram)},
        {"label starting with a dot", plist("<key>Label</key><string>.a</string>" + kProgram)},
        {"KeepAlive dictionary", plist(kLabel + kProgram + "<key>KeepAlive</key><dict/>")},
        {"string flag", plist(kLabel + kProgram + "<key>RunAtLoad</key><string>true</string>")},
        {"relative log", plist(kLabel + kProgram + "<key>StandardErrorPath</key><string>log</string>")},
        {"unknown entity", plist("<key>Label</key><string>a&nbsp;</string>" + kProgram)},
        {"character reference", plist("<key>Label</key><string>a&#65;</string>" + kProgram)},
        {"control character", plist("<key>Label</key><string>a\x01</string>" + kProgram)},
        {"key without value", plist(kLabel + kProgram + "<key>RunAtLoad</key>")},
        {"value without key", plist(kLabel + kProgram + "<true/>")},
        {"top-level array", kHead + "<array/></plist>"},
        {"internal subset", "<!DOCTYPE plist [<!ENTITY x \"y\">]><plist version=\"1.0\"><dict>" + kLabel + kProgram +
                                "</dict></plist>"},
        {"trailing content", plist(kLabel + kProgram) + "<x/>"},
        {"unterminated", kHead + "<dict>" + kLabel + kProgram},
        {"mismatched close", kHead + "<dict>" + kLabel + kProgram + "</array></plist>"},
        {"empty document", ""},
    };
    // Only PlistError passes: a returned job or another exception type fails the case.
    for (const auto& c : cases) {
        EXPECT_THROW(parseJob(c.xml), PlistError) << c.why;
    }
    // Nesting is bounded (a hostile file cannot exhaust the stack).
    EXPECT_NO_THROW(kelvane::launchd::parsePlist("<plist>" + shallow + "</plist>"));
    // Only the depth differs from the shallow document above, which parsePlist accepts without a
    // version attribute or a dict, so the refusal comes from nesting alone.
    EXPECT_THROW(kelvane::launchd::parsePlist("<plist>" + deep + "</plist>"), PlistError);
}

}  // namespace
