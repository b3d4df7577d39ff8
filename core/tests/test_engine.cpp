#include <gtest/gtest.h>

#include "engine/game.hpp"

using namespace brenik::engine;

TEST(Engine, Placeholder) { EXPECT_EQ(sizeof(GameState), 84u); }
