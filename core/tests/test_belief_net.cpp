// The belief observation, the bid-history slots at a base, and the card weights made
// from the belief network's logits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "belief/belief_net.hpp"
#include "obs/belief_obs.hpp"
#include "record/deal_record.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::belief;
using namespace brenik::obs;
using brenik::record::BidHistoryEntry;
using namespace brenik::testing;
using brenik::record::EnvTracking;

namespace {

// A deal and its record, stepped action by action the way the Env does it.
struct Deal {
  GameState state;
  EnvTracking tracking;
  Deal(uint8_t dealer, const CardSet hands[4]) : state(GameState::deal(dealer, hands)), tracking(dealer) {}
  void act(uint8_t action) {
    brenik::record::record_action(tracking, state, action);
    state.step(action);
  }
  std::vector<float> observe(unsigned observer) const {
    std::vector<float> obs(BELIEF_OBS_SIZE, -1.0f);
    write_belief_observation(state, tracking, observer, obs.data());
    return obs;
  }
};

const CardSet HANDS[4] = {cards("8S JS 7H 9H QD AD 10C AC"), cards("7S 9S QS KS 8H JH 7D 8D"),
                          cards("10S AS QH KH 10H 9D JD 7C"), cards("AH KD 10D 8C 9C JC QC KC")};

// Dealer N; E opens 80 hearts, three passes, E leads the king of spades.
Deal east_leads() {
  Deal d(0, HANDS);
  d.act(bid_action(8, 1));
  for (int i = 0; i < 3; ++i) d.act(PASS);
  d.act(card("KS"));
  return d;
}

std::vector<size_t> nonzero(const std::vector<float>& v, size_t from, size_t to) {
  std::vector<size_t> at;
  for (size_t i = from; i < to; ++i)
    if (v[i] != 0.0f) at.push_back(i);
  return at;
}

TEST(BeliefObservation, EastLeadsSeenByEastAndBySouth) {
  const Deal d = east_leads();
  const Card ks = card("KS");
  const std::vector<float> east = d.observe(1);
  EXPECT_EQ(nonzero(east, 32, 160), std::vector<size_t>{32u + ks});
  EXPECT_EQ(east[160 + ks], 0.125f);
  EXPECT_EQ(east[192 + ks], 0.25f);
  EXPECT_EQ(nonzero(east, 320, 330), (std::vector<size_t>{321, 324, 329}));
  EXPECT_EQ(east[329], 0.25f);
  // Contract: hearts, 80, declared by E's own team; E's first bid sits in slot 0.
  EXPECT_EQ(nonzero(east, 296, 304), (std::vector<size_t>{297, 300, 301}));
  EXPECT_EQ(east[300], float(80) / 250.0f);
  EXPECT_EQ(east[224], 0.4f);
  EXPECT_EQ(east[227], 1.0f);
  EXPECT_EQ(east[230], 0.2f);
  for (CardSet h = HANDS[1] & ~card_bit(ks); h; h &= h - 1) EXPECT_EQ(east[std::countr_zero(h)], 1.0f);

  const std::vector<float> south = d.observe(2);
  EXPECT_EQ(nonzero(south, 32, 160), std::vector<size_t>{128u + ks});
  EXPECT_EQ(nonzero(south, 320, 324), std::vector<size_t>{322});
  // (dealer + 1 - S) mod 4 = 3: E's bid in slot 3, the unsigned way round.
  EXPECT_EQ(south[224 + 18], 0.4f);
  EXPECT_EQ(nonzero(south, 296, 304), (std::vector<size_t>{297, 300, 302}));
}

TEST(BeliefObservation, AuctionLeavesTheContractBlockZero) {
  Deal d(3, HANDS);
  d.act(bid_action(9, 2));
  d.state.contract = Contract{3, 16, 1, 2};  // whatever the bytes hold
  const std::vector<float> obs = d.observe(0);
  EXPECT_EQ(nonzero(obs, 296, 304), std::vector<size_t>{});
  EXPECT_EQ(nonzero(obs, 320, 324), std::vector<size_t>{321});
  EXPECT_EQ(obs[224], 0.4f);  // N spoke first: (3 + 1 - 0) mod 4 = 0
}

TEST(BeliefObservation, LastTrickStaysTheCurrentTrickOnceDone) {
  ChaCha12Rng rng = seeded(4);
  for (int deal = 0; deal < 20; ++deal) {
    GameState dealt = random_deal(rng);
    Deal d(dealt.dealer, dealt.hands);
    d.act(bid_action(8, 0));
    for (int i = 0; i < 3; ++i) d.act(PASS);
    while (d.state.phase == Phase::Playing) d.act(pick(rng, legal_plays(d.state)));
    const std::vector<float> obs = d.observe(deal & 3);
    unsigned last = 0;
    for (unsigned seat = 0; seat < 4; ++seat) {
      const Card c = d.state.current_trick[seat];
      ASSERT_LT(c, 32);
      EXPECT_EQ(obs[160 + c], 1.125f);
      last |= card_bit(c);
    }
    EXPECT_EQ(std::popcount(last), 4);
    EXPECT_EQ(obs[324 + suit_of(d.state.led_card())], 1.0f);
    EXPECT_EQ(obs[328], 1.0f);
    EXPECT_EQ(obs[329], 1.0f);
    // Every card played shows in the block of the seat that played it.
    for (unsigned rel = 0; rel < 4; ++rel)
      for (unsigned c = 0; c < 32; ++c)
        EXPECT_EQ(obs[32 + 32 * rel + c], dealt.hands[((deal & 3) + rel) & 3] >> c & 1 ? 1.0f : 0.0f);
  }
}

TEST(BeliefObservation, CraftedBytesStayInsideTheirBlocks) {
  Deal d = east_leads();
  d.state.dealer = 6;             // mod 4: S, so E sits three seats after it
  d.state.contract.trump = 9;
  d.state.current_trick[2] = 40;  // neither a card nor 0xFF
  d.state.trick_lead = 5;         // mod 4: seat 1, E
  const std::vector<float> obs = d.observe(1);
  EXPECT_EQ(nonzero(obs, 320, 324), std::vector<size_t>{323});
  EXPECT_EQ(nonzero(obs, 296, 300), std::vector<size_t>{});
  EXPECT_EQ(obs[324 + 0], 1.0f);  // the leader's card is still the king of spades
  for (float f : obs) EXPECT_GE(f, 0.0f);  // every float written (none left at the -1 fill)
}

TEST(BidSlots, WritesOnlyNonZeroFloatsFromItsBase) {
  std::vector<BidHistoryEntry> history;
  for (uint8_t a : {uint8_t(0), uint8_t(6), uint8_t(37), uint8_t(41), uint8_t(42), uint8_t(99)})
    history.push_back({0, a});
  std::vector<float> v(100, 7.0f);
  encode_bid_history(v.data(), v.size(), 10, history, 2, 0);  // first slot 3
  const size_t s3 = 10 + 18;
  EXPECT_EQ(v[s3], 0.2f);
  EXPECT_EQ(v[s3 + 1], 7.0f);  // a zero is not written
  EXPECT_EQ(v[s3 + 6], 0.4f);
  EXPECT_EQ(v[s3 + 7], float(90) / 250.0f);
  EXPECT_EQ(v[s3 + 8], 7.0f);
  EXPECT_EQ(v[s3 + 9], 1.0f);  // 90 hearts
  EXPECT_EQ(v[s3 + 12], 0.6f);
  EXPECT_EQ(v[s3 + 13], 1.0f);
  EXPECT_EQ(v[s3 + 14], 1.0f);
  EXPECT_EQ(v[s3 + 18], 0.8f);
  EXPECT_EQ(v[s3 + 24], 1.0f);
  EXPECT_EQ(v[s3 + 30], 7.0f);  // action 99 takes its slot and writes nothing
  for (size_t i = 0; i < s3; ++i) EXPECT_EQ(v[i], 7.0f);

  EXPECT_THROW(encode_bid_history(v.data(), v.size(), 29, history, 1, 0), std::out_of_range);
}

// Logits for one card at the classes' places.
BeliefLogits logits_for(Card k, std::initializer_list<float> z) {
  BeliefLogits l{};
  size_t c = 0;
  for (float v : z) l[z.size() * k + c++] = v;
  return l;
}

TEST(BeliefWeights, ClassesMapToSeatsAroundTheObserver) {
  const Deal d = east_leads();  // E (1) observes; the king of spades is on the trick
  const Card hidden = card("AH");
  // Three classes: next (S), partner (W), previous (N).
  const CardWeights w3 = belief_to_weights(logits_for(hidden, {1.0f, 2.0f, 3.0f}), 3, d.state, 1);
  const float e0 = std::exp(1.0f - 3.0f), e1 = std::exp(2.0f - 3.0f), e2 = std::exp(0.0f);
  const float s3 = e0 + e1 + e2;
  EXPECT_EQ(w3[2][hidden], e0 / s3);
  EXPECT_EQ(w3[3][hidden], e1 / s3);
  EXPECT_EQ(w3[0][hidden], e2 / s3);
  EXPECT_EQ(w3[1][hidden], 0.0f);
  // Four classes: observer (dropped), next, partner, previous, then rescaled.
  const CardWeights w4 = belief_to_weights(logits_for(hidden, {0.5f, 1.0f, 2.0f, 3.0f}), 4, d.state, 1);
  float e[4];
  for (int c = 0; c < 4; ++c) e[c] = std::exp(std::initializer_list<float>{0.5f, 1.0f, 2.0f, 3.0f}.begin()[c] - 3.0f);
  const float s4 = e[0] + e[1] + e[2] + e[3];
  float w[4] = {e[3] / s4, 0.0f, e[1] / s4, e[2] / s4};
  const float t = w[0] + w[1] + w[2] + w[3];
  EXPECT_EQ(w4[0][hidden], w[0] / t);
  EXPECT_EQ(w4[1][hidden], 0.0f);
  EXPECT_EQ(w4[2][hidden], w[2] / t);
  EXPECT_EQ(w4[3][hidden], w[3] / t);
  // Known cards (own hand, the trick) stay 0 in every row; the other hidden cards get a
  // third each from all-zero logits.
  const CardWeights zero = belief_to_weights(BeliefLogits{}, 3, d.state, 1);
  const CardSet known = HANDS[1];
  for (unsigned c = 0; c < 32; ++c)
    for (unsigned seat = 0; seat < 4; ++seat)
      EXPECT_EQ(zero[seat][c], known >> c & 1 || seat == 1 ? 0.0f : 1.0f / 3.0f) << c << " " << seat;
}

TEST(BeliefWeights, DominantObserverClassLeavesZero) {
  const Deal d = east_leads();
  const Card hidden = card("AH");
  const CardWeights w = belief_to_weights(logits_for(hidden, {200.0f, 0.0f, 0.0f, 0.0f}), 4, d.state, 1);
  for (unsigned seat = 0; seat < 4; ++seat) EXPECT_EQ(w[seat][hidden], 0.0f);
  const CardWeights nan = belief_to_weights(logits_for(hidden, {NAN, 0.0f, 0.0f}), 3, d.state, 1);
  EXPECT_TRUE(std::isnan(nan[2][hidden]));
}

}  // namespace

namespace {

TEST(BeliefNet, LoadsEachLayoutAndGivesThePlainLoopsBits) {
  ChaCha12Rng rng = seeded(21);
  const std::string path = ::testing::TempDir() + "belief_net_test.bin";
  for (auto [obs_dim, classes] : {std::pair<size_t, size_t>{330, 3}, {304, 4}, {108, 3}, {7, 4}}) {
    const std::vector<float> file = random_belief_file(rng, obs_dim, classes);
    write_weight_file(path, file);
    BeliefNet net = BeliefNet::load_with_hidden(path);
    EXPECT_EQ(net.obs_dim, obs_dim);
    EXPECT_EQ(net.num_classes, classes);
    EXPECT_EQ(net.output_width(), 32 * classes);
    for (int trial = 0; trial < 3; ++trial) {
      const std::vector<float> x = random_floats(rng, BELIEF_OBS_SIZE);
      const std::vector<float> want = reference_network(file, obs_dim, 512, 2, 32 * classes, false, false, x);
      const BeliefLogits z = net.evaluate(x.data());
      for (size_t a = 0; a < 128; ++a) {
        if (a < want.size()) EXPECT_EQ(std::bit_cast<uint32_t>(z[a]), std::bit_cast<uint32_t>(want[a])) << a;
        else EXPECT_EQ(z[a], 0.0f) << a;
      }
    }
  }
  std::remove(path.c_str());
}

TEST(BeliefNet, LayoutInference) {
  EXPECT_EQ(infer_belief_layout(483424)->obs_dim, 330u);
  EXPECT_EQ(infer_belief_layout(483424)->num_classes, 3u);
  EXPECT_EQ(infer_belief_layout(486528)->num_classes, 4u);
  EXPECT_EQ(infer_belief_layout(525440)->obs_dim, 380u);
  for (size_t n : {size_t{0}, size_t{96}, size_t{128}, size_t{314464}, size_t{330880}, size_t{483425}})
    EXPECT_FALSE(infer_belief_layout(n)) << n;
  EXPECT_EQ(infer_belief_layout(314464 + 512)->obs_dim, 1u);
}

}  // namespace
