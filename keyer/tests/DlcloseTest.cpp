// A program that loads the keyer with dlopen, starts it and closes it again while it keys: the
// keyer's threads must not be left running in unmapped code. The library stays loaded once
// loaded, and keeps keying.
#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

template <typename Function> Function find(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

TEST(Dlclose, AfterInitLeavesTheKeyerLoadedAndKeying) {
    void* library = dlopen(BRENOXEX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto init = find<int (*)(int)>(library, "_BrenoxExchangeInit");
    const auto put = find<int (*)(int)>(library, "_BrenoxPutSymToTxBuffer");
    const auto set = find<int (*)(const char*, double)>(library, "_BrenoxSetKeyerValue");
    ASSERT_TRUE(init && put && set);
    const int result = init(1);
    EXPECT_GE(result, 0);
    set("wpm", 60);
    set("effective_wpm", 60);
    for (char c : std::string("eee"))
        put(c);
    EXPECT_EQ(dlclose(library), 0);

    // Still there: the same library, found without loading it again.
    void* again = dlopen(BRENOXEX_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(again, nullptr) << "unloaded while its threads were running";
    const auto receive = find<int (*)()>(again, "_BrenoxGetSymFromRxBuffer");
    ASSERT_NE(receive, nullptr);
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (received.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        const int symbol = receive();
        if (symbol >= 0)
            received.push_back(static_cast<char>(symbol));
        else
            std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(received, "eee");
    dlclose(again);
    dlclose(again); // more closes than opens change nothing either
}

} // namespace
