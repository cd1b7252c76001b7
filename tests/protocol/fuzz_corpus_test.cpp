/*
 * Replays stored fuzz inputs as an ordinary test, so an input that once broke a property is tried
 * again without a fuzzer. Replay walks one corpus directory, passes each file's bytes to the
 * target and returns how many it ran; the test requires that number to be above zero.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>

#include "../../fuzz/answer_check_target.h"
#include "../../fuzz/hex_codec_target.h"
#include "../../fuzz/pipeline_target.h"
#include "../../fuzz/recognizer_target.h"

namespace fuzz_corpus_test {

namespace {
// Runs a fuzz target over every file of its corpus; a broken property traps.
size_t Replay(const std::string& target, int (*fuzz)(const uint8_t*, size_t)) {
    const std::string dir = std::string(QUENDA_SOURCE_DIR) + "/fuzz/corpus/" + target;
    DIR* d = opendir(dir.c_str());
    // A missing directory counts as zero files, so the caller's check fails instead of passing
    // with nothing run.
    if (d == nullptr) return 0;
    size_t count = 0;
    while (dirent* e = readdir(d)) {
        // Skips "." and ".." along with hidden files.
        if (e->d_name[0] == '.') continue;
        std::ifstream file(dir + "/" + e->d_name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), {});
        fuzz(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    closedir(d);
    return count;
}
} // namespace

TEST(FuzzCorpus, EveryTargetReplaysItsCorpus) {
    EXPECT_GT(Replay("recognizer", FuzzRecognizer), 0u);
    EXPECT_GT(Replay("answer_check", FuzzAnswerCheck), 0u);
    EXPECT_GT(Replay("hex_codec", FuzzHexCodec), 0u);
    EXPECT_GT(Replay("pipeline", FuzzPipeline), 0u);
    // These targets must also accept a null pointer with length zero.
    FuzzRecognizer(nullptr, 0);
    FuzzAnswerCheck(nullptr, 0);
    FuzzPipeline(nullptr, 0);
}

} // namespace fuzz_corpus_test
