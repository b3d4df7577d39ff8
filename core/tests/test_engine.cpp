// The rules of one deal as tables of positions and what the rule says about each,
// then properties over many random deals played with random legal actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game.hpp"
#include "platform/rng.hpp"
#include "support.hpp"

using namespace brenik::engine;
using namespace brenik::testing;

namespace {

// Seats count in turn order, so the next seat is (seat + 1) & 3. Partners share the low bit: N and
// S are team 0, E and W team 1.
constexpr uint8_t N = 0, E = 1, S = 2, W = 3;
// A card number is suit * 8 + rank, with ranks running 7 8 9 J Q K 10 A. JH is therefore 1 * 8 + 3
// = 11. Bid actions list the suits in the same order.
constexpr unsigned SPADES = 0, HEARTS = 1, DIAMONDS = 2, CLUBS = 3;

// Space-separated card names.
std::vector<Card> card_list(std::string_view names) {
  // A vector keeps the order of play, which a CardSet would lose. The trick tables depend on that
  // order.
  std::vector<Card> out;
  while (!names.empty()) {
    // On the last name the search gives npos and substr(0, npos) takes the rest, after which the
    // view is emptied to end the loop. Names must be separated by a single space, since two in a
    // row would hand an empty name to card().
    const size_t space = names.find(' ');
    out.push_back(card(names.substr(0, space)));
    names = space == std::string_view::npos ? std::string_view{} : names.substr(space + 1);
  }
  return out;
}

// Hands left out are empty. The auction tests use this because bidding does not look at the cards,
// and tests may also deal short or uneven hands.
GameState fresh(uint8_t dealer, CardSet n = 0, CardSet e = 0, CardSet s = 0, CardSet w = 0) {
  const CardSet hands[4] = {n, e, s, w};
  return GameState::deal(dealer, hands);
}

// Play state of a 90 contract by NS in `trump`, N on lead (dealer W).
GameState in_play(unsigned trump, CardSet n = 0, CardSet e = 0, CardSet s = 0, CardSet w = 0) {
  // Dealer W puts N in the seat after the dealer, which matches the lead set by hand below.
  GameState st = fresh(W, n, e, s, w);
  // The fields are trump, value code, team and coinche level. The value is in tens, so 9 means 90.
  st.contract = Contract{uint8_t(trump), 9, 0, 0};
  st.phase = Phase::Playing;
  // The auction is skipped here, so the bidding fields keep their fresh values and only the
  // contract, phase, lead and player describe the play.
  st.trick_lead = st.current_player = N;
  return st;
}

// step() does not check that a bid is legal, so a wrong action in a table is applied silently.
// Tests that rely on the auction still being open assert the phase afterwards.
void bid(GameState& s, std::initializer_list<uint8_t> actions) {
  for (uint8_t a : actions) s.step(a);
}

// Comparing two images compares the whole state, so a test can show that nothing changed without
// naming the fields.
std::vector<uint8_t> image(const GameState& s) {
  std::vector<uint8_t> out(GameState::IMAGE_SIZE);
  s.to_image(out.data());
  return out;
}

// The one is widened to BidMask before the shift, because action numbers go up to 42 and would
// overflow a 32-bit shift.
constexpr BidMask bit(unsigned a) { return BidMask{1} << a; }
// Both ends are included. For 5 to 8 it takes (1 << 9) - 1 = 511 and clears the low 31, leaving
// 480, which is bits 5, 6, 7 and 8. hi + 1 must stay below the width of BidMask.
constexpr BidMask bit_range(unsigned lo, unsigned hi) { return ((BidMask{1} << (hi + 1)) - 1) & ~((BidMask{1} << lo) - 1); }
// One capot action per trump suit, directly after the 36 number bids.
constexpr BidMask CAPOTS = bit_range(37, 40);

}  // namespace

// ---- tables ------------------------------------------------------------------------

TEST(EngineTables, TrumpBeatersAreTheStrongerTrumps) {
  // The expected mask is rebuilt from TRUMP_ORDER, so the two tables cannot drift apart. Bit r of
  // a mask stands for rank r inside one suit.
  for (unsigned r = 0; r < 8; ++r) {
    unsigned expected = 0;
    for (unsigned other = 0; other < 8; ++other)
      if (TRUMP_ORDER[other] > TRUMP_ORDER[r]) expected |= 1u << other;
    EXPECT_EQ(TRUMP_BEATERS[r], expected) << "rank " << r;
  }
  // The jack has rank 3, giving 1 << 3 = 8 within the suit, and clubs start at bit 24, giving
  // 0x08000000.
  EXPECT_EQ(trump_beaters(2, CLUBS), 0x08000000u);  // only the jack beats the nine
  EXPECT_EQ(trump_beaters(3, HEARTS), 0u);
}

// The trump suit is worth 62 (20 + 14 + 11 + 10 + 4 + 3) and a plain suit 30 (11 + 10 + 4 + 3 +
// 2), so any choice of trump gives 62 + 3 * 30 = 152. The totals of 162 and 252 used further down
// are this sum plus the last-trick or all-tricks bonus.
TEST(EngineTables, DeckHolds152CardPoints) {
  for (unsigned trump = 0; trump < 4; ++trump) {
    unsigned total = 0;
    for (unsigned c = 0; c < 32; ++c) total += card_points(Card(c), trump);
    EXPECT_EQ(total, 152u);
  }
  EXPECT_EQ(card_points(card("JH"), HEARTS), 20u);
  EXPECT_EQ(card_points(card("JH"), SPADES), 2u);
  EXPECT_EQ(card_points(card("9C"), CLUBS), 14u);
}

// Number bids are 1 + 4 * (value - 8) + trump, so 90 hearts is 1 + 4 + 1 = 6. Action 0 is left for
// the pass.
TEST(EngineTables, BidActionsNumbering) {
  EXPECT_EQ(bid_action(8, SPADES), 1);
  EXPECT_EQ(bid_action(9, HEARTS), 6);
  EXPECT_EQ(bid_action(16, CLUBS), 36);
  // Runs the numbering backwards: action 6 gives index 5 / 4 = 1, value 9, and suit 5 % 4 = 1,
  // hearts.
  for (unsigned a = 1; a <= 36; ++a) EXPECT_EQ(bid_action(BIDVAL[(a - 1) / 4], (a - 1) % 4), a);
  // Indices 0 to 8 hold the values 8 to 16. Index 9 is where the capot actions 37 to 40 land under
  // the same (a - 1) / 4 rule.
  EXPECT_EQ(BIDVAL[9], CAPOT_VALUE);
}

TEST(EngineTables, DecodeBidNamesTheContract) {
  struct Case {
    uint8_t action;
    bool contract;
    uint8_t value, trump;
  };
  // The rows sit on the edges of the ranges: both ends of the number bids, both ends of the
  // capots, then the actions that name no contract, including numbers beyond the last action.
  const Case cases[] = {
      {PASS, false, 0, 0},      {1, true, 8, SPADES},        {6, true, 9, HEARTS},
      {36, true, 16, CLUBS},    {FIRST_CAPOT, true, 25, SPADES}, {40, true, 25, CLUBS},
      {COINCHE, false, 0, 0},   {SURCOINCHE, false, 0, 0},   {43, false, 0, 0},
      {255, false, 0, 0},
  };
  for (const Case& c : cases) {
    const auto bid = decode_bid(c.action);
    // This has to be fatal, because the lines below read the decoded bid and an unexpected empty
    // result must not be dereferenced.
    ASSERT_EQ(bid.has_value(), c.contract) << int(c.action);
    if (!bid) continue;
    EXPECT_EQ(bid->value, c.value) << int(c.action);
    EXPECT_EQ(bid->trump, c.trump) << int(c.action);
  }
  for (unsigned a = 1; a <= 36; ++a) EXPECT_EQ(bid_action(decode_bid(a)->value, decode_bid(a)->trump), a);
}

// ---- card names and texts ---------------------------------------------------------

TEST(EngineBits, NthSetBitCountsFromTheLowestBit) {
  ChaCha12Rng rng = seeded(3);
  for (int i = 0; i < 3000; ++i) {
    uint64_t mask = rng.next_u64();
    // Varies how full the masks are: ANDing two draws sets about a quarter of the bits, one draw
    // alone about half, and the third form about three eighths.
    mask &= i % 3 == 0 ? rng.next_u64() : i % 3 == 1 ? ~uint64_t{0} : rng.next_u64() | rng.next_u64();
    if (i < 64) mask = uint64_t{1} << i;  // single bits, the top one included
    unsigned k = 0;
    // m &= m - 1 clears the lowest set bit, so after k rounds the lowest one left in m is the k-th
    // set bit of mask. For 1010 in binary, k = 0 gives 1 and k = 1 gives 3. An empty mask makes no
    // check, since it has no bit to ask for.
    for (uint64_t m = mask; m; m &= m - 1, ++k) {
      ASSERT_EQ(nth_set_bit(mask, k), unsigned(std::countr_zero(m))) << std::hex << mask << " k " << k;
      // The 32-bit call is compared only when the cast loses nothing. The single-bit masks 0 to 31
      // make sure this branch is reached.
      if (mask >> 32 == 0) {
        ASSERT_EQ(nth_set_bit(uint32_t(mask), k), unsigned(std::countr_zero(m)));
      }
    }
  }
}

TEST(EngineText, CardNames) {
  // The pairs cover the first and last card, all four suits and the two-character rank 10, and are
  // checked in both directions.
  const std::pair<Card, const char*> cases[] = {{0, "7S"}, {6, "10S"}, {11, "JH"}, {23, "AD"}, {31, "AC"}, {28, "QC"}};
  for (auto [c, name] : cases) {
    EXPECT_EQ(card_name(c), name);
    EXPECT_EQ(card(name), c);
  }
}

TEST(EngineText, CardSetText) {
  // Cards are printed in rising card number with one space between them, so the ace comes after
  // the ten.
  EXPECT_EQ(cardset_str(card_bit(0) | card_bit(6) | card_bit(15)), "7S 10S AH");
  EXPECT_EQ(cardset_str(0), "");
  const std::string deck = cardset_str(FULL_DECK);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(deck.rfind("7S 8S 9S JS QS KS 10S AS 7H", 0), 0u) << deck;
  EXPECT_TRUE(deck.ends_with("KC 10C AC")) << deck;
}

TEST(EngineText, DebugTextAtStartOfPlay) {
  // With N dealing, E speaks first. E passes, S bids, and the passes of W, N and E close the
  // auction, so E is also the one to lead.
  GameState s = fresh(N, cards("8S JS 7H 9H QD AD 10C AC"), cards("7S 9S QS KS 8H JH 7D 8D"),
                      cards("10S AS QH KH 10H 9D JD 7C"), cards("AH KD 10D 8C 9C JC QC KC"));
  bid(s, {PASS, bid_action(9, HEARTS), PASS, PASS, PASS});  // S bids 90 hearts
  EXPECT_EQ(debug_text(s),
            "GameState { phase=Playing, player=1, dealer=0, contract={trump=1, val=90, team=0, coinche=0}, "
            "P0: [8S JS 7H 9H QD AD 10C AC] P1: [7S 9S QS KS 8H JH 7D 8D] P2: [10S AS QH KH 10H 9D JD 7C] "
            "P3: [AH KD 10D 8C 9C JC QC KC] pts=[0,0] tricks=[0,0] }");
}

TEST(EngineText, DebugTextPieces) {
  // S is left without cards to show that an empty hand prints as an empty pair of brackets.
  GameState s = fresh(N, cards("7S"), cards("8S"), 0, cards("AC"));
  bid(s, {bid_action(8, SPADES)});
  // While bidding is open the text has no contract part. It appears once the phase moves on, even
  // with value 0 after four passes, as the next case shows.
  const std::string auction = debug_text(s);
  EXPECT_EQ(auction, "GameState { phase=Bidding, player=2, dealer=0, P0: [7S] P1: [8S] P2: [] P3: [AC] pts=[0,0] tricks=[0,0] }");

  GameState passed = fresh(N);
  bid(passed, {PASS, PASS, PASS, PASS});
  EXPECT_NE(debug_text(passed).find("phase=Done, player=0, dealer=0, contract={trump=0, val=0, team=0, coinche=0}, "),
            std::string::npos);

  GameState capot = fresh(N);
  // E bids capot in diamonds, S coinches, and W, N and E pass. The value code 25 is printed times
  // ten, as 250.
  bid(capot, {uint8_t(FIRST_CAPOT + 2), COINCHE, PASS, PASS, PASS});
  EXPECT_NE(debug_text(capot).find("contract={trump=2, val=250, team=1, coinche=1}, "), std::string::npos)
      << debug_text(capot);

  // Only a raw image can hold an unnamed phase; the text names the byte.
  GameState odd = fresh(N);
  odd.phase = Phase(7);
  // 255 is printed as 2550, so the multiplication by ten must be done in something wider than the
  // byte that holds the code.
  odd.contract.value = 255;
  EXPECT_EQ(debug_text(odd).rfind("GameState { phase=Unknown(7), player=1, dealer=0, contract={trump=0, val=2550, ", 0), 0u)
      << debug_text(odd);
}

// ---- the fresh state and its image -------------------------------------------------

TEST(EngineState, FreshDealImage) {
  // One full suit per seat makes each hand word a single 0xFF byte in a different place, so
  // swapped seats or swapped bytes would show.
  const GameState s = fresh(S, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u);
  const std::vector<uint8_t> img = image(s);
  std::vector<uint8_t> expected(84, 0);
  // The word of a seat starts at 4 * seat, and suit number seat fills byte number seat of it,
  // giving offsets 0, 5, 10 and 15.
  for (int seat = 0; seat < 4; ++seat) expected[4 * seat + seat] = 0xFF;  // hand words, little-endian
  // The four cards of the current trick, one byte per seat, are NO_CARD.
  for (int i = 16; i < 20; ++i) expected[i] = 0xFF;
  expected[35] = 3;  // current player: the seat after the dealer
  expected[37] = 2;  // dealer
  // Eight words of trick history, four bytes each, start as 0xFF. Zero would not do as an empty
  // mark because card 0 is 7S.
  for (int i = 52; i < 84; ++i) expected[i] = 0xFF;
  EXPECT_EQ(img, expected);
  EXPECT_EQ(s.phase, Phase::Bidding);
}

// The dealer W is seat 3, so that case checks the wrap back to seat 0.
TEST(EngineState, FirstSpeakerFollowsTheDealer) {
  EXPECT_EQ(fresh(N).current_player, E);
  EXPECT_EQ(fresh(W).current_player, N);
  EXPECT_EQ(fresh(E).current_player, S);
}

TEST(EngineState, ImageRoundTripKeepsEveryByte) {
  std::vector<uint8_t> img(84);
  // 37 is odd, so the 84 values differ from each other modulo 256 and a dropped or swapped byte
  // cannot go unnoticed. Many are out of range for their field, which shows that loading an image
  // does not reject or correct them.
  for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i * 37 + 11);
  const GameState s = GameState::from_image(img.data());
  EXPECT_EQ(image(s), img);
  EXPECT_EQ(s.dealer, img[37]);
  EXPECT_EQ(s.played_cards, uint32_t(img[40]) | uint32_t(img[41]) << 8 | uint32_t(img[42]) << 16 | uint32_t(img[43]) << 24);
}

TEST(EngineState, TrickHistoryBytesAreCardsBySeat) {
  GameState s = in_play(HEARTS, cards("AS"), cards("7S"), cards("KS"), cards("8S"));
  // N leads, so play order and seat order agree here. The words are indexed by seat, whoever led
  // the trick.
  play(s, "AS 7S KS 8S");
  const std::vector<uint8_t> img = image(s);
  EXPECT_EQ((std::vector<uint8_t>(img.begin() + 52, img.begin() + 56)),
            (std::vector<uint8_t>{card("AS"), card("7S"), card("KS"), card("8S")}));
  // The word of the second trick still has its empty mark.
  EXPECT_EQ(img[56], 0xFF);
}

// ---- state check at the boundary --------------------------------------------------

TEST(EngineStateFault, NamesTheFirstBrokenField) {
  struct Case {
    const char* text;  // nullptr: no fault
    Phase phase;
    // Lambdas without captures convert to a plain function pointer, so each row can carry its own
    // small change to the state.
    void (*mutate)(GameState&);
  };
  // The row with 250 and 6 tricks needs a sum wider than a byte, since 256 would wrap to 0 and
  // look like a fresh deal. A fresh state put in the playing phase has no fault although the trick
  // is empty: the leader's card matters only once cards_in_trick is above 0.
  const Case cases[] = {
      {nullptr, Phase::Bidding, [](GameState&) {}},
      {nullptr, Phase::Playing, [](GameState&) {}},
      {"invalid state: current_player = 4", Phase::Bidding, [](GameState& s) { s.current_player = 4; }},
      {"invalid state: current_player = 255", Phase::Done, [](GameState& s) { s.current_player = 255; }},
      {"invalid state: contract.trump = 4", Phase::Playing, [](GameState& s) { s.contract.trump = 4; }},
      {"invalid state: contract.trump = 9", Phase::Bidding, [](GameState& s) { s.contract.trump = 9; }},
      {"invalid state: current_trick card = 32", Phase::Playing, [](GameState& s) { s.current_trick[2] = 32; }},
      {"invalid state: current_trick card = 254", Phase::Bidding, [](GameState& s) { s.current_trick[0] = 0xFE; }},
      {"invalid state: highest_bid_trump = 4", Phase::Bidding, [](GameState& s) { s.highest_bid_trump = 4; }},
      {"invalid state: trick_lead = 4", Phase::Playing, [](GameState& s) { s.trick_lead = 4; }},
      {"invalid state: cards_in_trick = 4", Phase::Playing, [](GameState& s) { s.cards_in_trick = 4; }},
      {"invalid state: completed tricks = 8", Phase::Playing, [](GameState& s) { s.tricks_won[0] = 5, s.tricks_won[1] = 3; }},
      {"invalid state: completed tricks = 256", Phase::Playing, [](GameState& s) { s.tricks_won[0] = 250, s.tricks_won[1] = 6; }},
      {"invalid state: leader's card = 255", Phase::Playing, [](GameState& s) { s.cards_in_trick = 1; }},
      // Fields that the phase does not index by are left alone.
      {nullptr, Phase::Playing, [](GameState& s) { s.highest_bid_trump = 200; }},
      {nullptr, Phase::Bidding, [](GameState& s) { s.trick_lead = 9, s.cards_in_trick = 9; }},
      {nullptr, Phase::Done, [](GameState& s) { s.cards_in_trick = 4, s.tricks_won[0] = 8, s.trick_lead = 200; }},
      {nullptr, Phase(7), [](GameState& s) { s.trick_lead = 200; }},
      {nullptr, Phase::Playing, [](GameState& s) { s.dealer = 200; }},
  };
  for (const Case& c : cases) {
    // The phase is overwritten without an auction, then the row breaks its field, so the named
    // field is the one difference from a state that passes.
    GameState s = fresh(N, cards("7S"), cards("8S"), cards("9S"), cards("JS"));
    s.phase = c.phase;
    c.mutate(s);
    const auto fault = state_fault(s);
    if (!c.text) {
      // GoogleTest evaluates the streamed message only when the check fails, so an empty fault is
      // not dereferenced.
      EXPECT_FALSE(fault) << fault->text();
    } else {
      ASSERT_TRUE(fault) << c.text;
      EXPECT_EQ(fault->text(), c.text);
    }
  }
}

// ---- auction ----------------------------------------------------------------------

TEST(EngineBidding, LegalBidsByPosition) {
  struct Case {
    const char* what;
    std::initializer_list<uint8_t> auction;  // from a fresh deal, dealer N (E speaks first)
    BidMask legal;
  };
  // 80 spades is action 1, and the next bids open at 5, which is 90 spades: another suit at the
  // same value is not higher. 150 fills actions 29 to 32, so 33 to 36 remain. Coinche is offered
  // only against an opponent's bid, and surcoinche only to the side that was coinched.
  const Case cases[] = {
      {"no bid yet", {}, ALL_OPENING_BIDS},
      {"after passes, no bid", {PASS, PASS, PASS}, ALL_OPENING_BIDS},
      {"opponent bid 80S", {bid_action(8, SPADES)}, bit(0) | bit(COINCHE) | bit_range(5, 36) | CAPOTS},
      {"partner bid 80S", {bid_action(8, SPADES), PASS}, bit(0) | bit_range(5, 36) | CAPOTS},
      {"opponent bid 150C", {bid_action(15, CLUBS)}, bit(0) | bit(COINCHE) | bit_range(33, 36) | CAPOTS},
      {"opponent bid 160", {bid_action(16, HEARTS)}, bit(0) | bit(COINCHE) | CAPOTS},
      {"opponent bid capot", {uint8_t(FIRST_CAPOT + 1)}, bit(0) | bit(COINCHE)},
      {"partner bid capot", {uint8_t(FIRST_CAPOT + 1), PASS}, bit(0)},
      {"coinched side: the bidder's partner", {bid_action(9, SPADES), COINCHE}, bit(0) | bit(SURCOINCHE)},
      {"coinched side: the bidder", {bid_action(9, SPADES), COINCHE, PASS, PASS}, bit(0) | bit(SURCOINCHE)},
      {"coinching side", {bid_action(9, SPADES), COINCHE, PASS}, bit(0)},
  };
  for (const Case& c : cases) {
    GameState s = fresh(N);
    bid(s, c.auction);
    // Guards the table: if a row's auction had already ended, the mask would say nothing about
    // bidding.
    ASSERT_EQ(s.phase, Phase::Bidding) << c.what;
    EXPECT_EQ(legal_bids(s), c.legal) << c.what;
  }
}

TEST(EngineBidding, LowValueCodesOpenEveryBid) {
  // Value codes below 8 only come from a raw image; every bid and capot stays open.
  GameState s = fresh(N);
  // Set directly, as no bid action gives this code. E is to speak against a bid by N, hence the
  // coinche bit.
  s.highest_bid = 5;
  s.highest_bidder = N;
  EXPECT_EQ(legal_bids(s), bit(0) | bit(COINCHE) | bit_range(1, 40));
  // A code above the capot value leaves no higher bid, so pass and coinche remain.
  s.highest_bid = 30;
  EXPECT_EQ(legal_bids(s), bit(0) | bit(COINCHE));
}

TEST(EngineBidding, FourPassesEndTheDeal) {
  GameState s = fresh(S);
  bid(s, {PASS, PASS, PASS});
  EXPECT_EQ(s.phase, Phase::Bidding);
  // Three passes with no bid do not end the auction, because the dealer has not spoken yet. After
  // a bid, three are enough.
  EXPECT_EQ(s.consecutive_passes, 3);
  s.step(PASS);
  EXPECT_EQ(s.phase, Phase::Done);
  EXPECT_EQ(s.current_player, S);  // the fourth passer is the dealer
  EXPECT_EQ(s.contract.value, 0);
  // With contract value 0 neither side scores.
  EXPECT_EQ(s.rewards(), (std::array<float, 2>{0.0f, 0.0f}));
}

TEST(EngineBidding, ThreePassesAfterABidStartPlay) {
  GameState s = fresh(E);  // S speaks first
  // The bid resets the pass count. If the opening pass of S still counted, the passes of N and E
  // would already make three and play would start one action early.
  bid(s, {PASS, bid_action(11, DIAMONDS), PASS, PASS});
  EXPECT_EQ(s.phase, Phase::Bidding);
  // S gives the third pass in a row after the bid by W.
  s.step(PASS);
  EXPECT_EQ(s.phase, Phase::Playing);
  EXPECT_EQ(s.contract.trump, DIAMONDS);
  EXPECT_EQ(s.contract.value, 11);
  EXPECT_EQ(s.contract.team, 1);  // W bid
  EXPECT_EQ(s.contract.coinche, 0);
  EXPECT_EQ(s.trick_lead, S);  // the first speaker leads, whoever bid
  EXPECT_EQ(s.current_player, S);
  EXPECT_EQ(s.cards_in_trick, 0);
  // Auction fields keep their final values.
  EXPECT_EQ(s.highest_bid, 11);
  EXPECT_EQ(s.highest_bidder, W);
  EXPECT_EQ(s.consecutive_passes, 3);
}

TEST(EnginePlay, StartOfPlayWithAndWithoutTheTrick) {
  // Mid-trick in the auction's place: the start of play empties the trick, the
  // analysis form keeps it; both give the lead to the seat after the dealer.
  GameState s = fresh(S);
  s.current_trick[N] = card("AS");
  s.cards_in_trick = 1;
  s.current_player = E;
  // The copy must be taken before start_play() changes s, so that both forms start from the same
  // state.
  GameState kept = s;
  start_play(s);
  start_play_keeping_trick(kept);
  for (const GameState& t : {s, kept}) {
    EXPECT_EQ(t.phase, Phase::Playing);
    EXPECT_EQ(t.trick_lead, W);
    EXPECT_EQ(t.current_player, W);
  }
  EXPECT_EQ(s.cards_in_trick, 0);
  // The slot itself is cleared as well as the count, since other code looks at the slots to see
  // who has played.
  EXPECT_EQ(s.current_trick[N], NO_CARD);
  EXPECT_EQ(kept.cards_in_trick, 1);
  EXPECT_EQ(kept.current_trick[N], card("AS"));
}

TEST(EngineBidding, CoincheThenThreePasses) {
  GameState s = fresh(W);  // N speaks first
  // The coinche starts a new count of three passes. The bidder N is the third to speak and closes
  // the auction by declining to surcoinche.
  bid(s, {bid_action(10, HEARTS), COINCHE, PASS, PASS});
  EXPECT_EQ(s.phase, Phase::Bidding);
  EXPECT_EQ(s.bid_coinche, 1);
  s.step(PASS);
  EXPECT_EQ(s.phase, Phase::Playing);
  EXPECT_EQ(s.contract.coinche, 1);
  EXPECT_EQ(s.contract.team, 0);
  EXPECT_EQ(s.current_player, N);
}

TEST(EngineBidding, SurcoincheStartsPlayAtOnce) {
  GameState s = fresh(N);  // E speaks first
  bid(s, {bid_action(12, CLUBS), COINCHE, PASS, PASS});
  // No passes are needed after this, as nothing can be bid over a surcoinche.
  s.step(SURCOINCHE);  // the bidder E
  EXPECT_EQ(s.phase, Phase::Playing);
  EXPECT_EQ(s.contract.trump, CLUBS);
  EXPECT_EQ(s.contract.value, 12);
  EXPECT_EQ(s.contract.team, 1);
  EXPECT_EQ(s.contract.coinche, 2);
  EXPECT_EQ(s.bid_coinche, 2);
  // The two passes of W and N stay in the field, since the surcoinche goes straight to play
  // without resetting the count.
  EXPECT_EQ(s.consecutive_passes, 2);
  EXPECT_EQ(s.current_player, E);
}

TEST(EngineBidding, StepAppliesIllegalBidsAsGiven) {
  GameState s = fresh(N);
  // The bid of W simply replaces the former one: value, suit and bidder are overwritten and the
  // coinche level goes back to 0. Legality is the caller's business, through legal_bids().
  bid(s, {bid_action(12, SPADES), COINCHE, bid_action(9, HEARTS)});  // lower bid after a coinche
  EXPECT_EQ(s.highest_bid, 9);
  EXPECT_EQ(s.highest_bid_trump, HEARTS);
  EXPECT_EQ(s.highest_bidder, W);
  EXPECT_EQ(s.bid_coinche, 0);
  EXPECT_EQ(s.consecutive_passes, 0);
  EXPECT_EQ(s.current_player, N);
}

TEST(EngineBidding, ActionsAbove42ChangeNothing) {
  GameState s = fresh(N);
  // A bid is made first so that the auction fields hold something an unwanted reset would disturb.
  // The turn must not advance either.
  bid(s, {bid_action(8, SPADES)});
  const std::vector<uint8_t> before = image(s);
  for (unsigned a : {43u, 100u, 255u}) s.step(uint8_t(a));
  EXPECT_EQ(image(s), before);
}

TEST(EngineBidding, TerminalStateRefusesToStep) {
  GameState s = fresh(N);
  bid(s, {PASS, PASS, PASS, PASS});
  // The comparison after the exception shows that step() refuses before it writes to the state.
  const std::vector<uint8_t> before = image(s);
  try {
    s.step(PASS);
    FAIL() << "step on a finished deal";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "Cannot step a terminal state");
  }
  EXPECT_EQ(image(s), before);
  // An unnamed phase passes state_fault() but is refused here just like a finished deal.
  s.phase = Phase(9);
  EXPECT_THROW(s.step(0), EngineError);
}

// ---- card play --------------------------------------------------------------------

TEST(EnginePlay, LegalPlaysByPosition) {
  struct Case {
    const char* what;
    unsigned trump;
    const char* trick;  // cards played so far, N led
    const char* hand;   // of the seat to play next
    const char* legal;
  };
  // Trumps rank J 9 A 10 K Q 8 7 from the top. A void player must trump unless his partner is
  // winning, and must beat the best trump lying there. When his trumps are all too weak, the void
  // rows allow the whole hand. With the partner winning, a mixed hand is free, but a hand of
  // trumps alone must still go over the partner's trump if it can.
  const Case cases[] = {
      {"leading: any card", HEARTS, "", "7S JH AD", "7S JH AD"},
      {"plain led: follow, no duty to beat", HEARTS, "AS", "7S 8S JH AD", "7S 8S"},
      {"plain led, follow even when partner wins", HEARTS, "AS 7S", "8S 9H", "8S"},
      {"trump led: must over-trump", HEARTS, "9H", "JH 7H AH 7S", "JH"},
      {"trump led: over the best trump, not the led one", HEARTS, "7H 9H", "8H AH JH 7S", "JH"},
      {"trump led: all trumps weaker, any trump", HEARTS, "7H JH", "9H AH 7S", "9H AH"},
      {"trump led: no trump, any card", HEARTS, "JH", "7S AD 10C", "7S AD 10C"},
      {"trump led: no partner exemption", HEARTS, "9H 7H", "JH 8H 7S", "JH"},
      {"second to play and void: must trump", HEARTS, "AS", "7H QH 8D KC", "7H QH"},
      {"second to play, void, no trump: any card", HEARTS, "AS", "8D KC", "8D KC"},
      {"void, opponent wins plain: any trump", HEARTS, "7S AS", "7H QH 8D", "7H QH"},
      {"void, opponent trumped: must over-trump", HEARTS, "7S 9H", "JH 7H AD", "JH"},
      {"void, opponent over-trumps all: any card", HEARTS, "7S JH", "9H 7H AD", "9H 7H AD"},
      {"void, partner wins plain, mixed hand: any card", HEARTS, "AS 7S", "7H 8D", "7H 8D"},
      {"void, partner wins plain, only trumps: any trump", HEARTS, "AS 7S", "7H QH", "7H QH"},
      {"void, partner trumped, only trumps: over-trump him", HEARTS, "AS 8H 7S", "7H 9H JH", "9H JH"},
      {"void, partner trumped, only weaker trumps: any", HEARTS, "AS JH 7S", "7H 9H", "7H 9H"},
      {"void, partner trumped, mixed hand: any card", HEARTS, "AS 8H 7S", "7H JH 8D", "7H JH 8D"},
      {"void, partner played but an opponent trumped", HEARTS, "AS 8S 9H", "7H JH 8D", "JH"},
      {"void, partner's trump over-trumped: any card", HEARTS, "AS 9H JH", "7H AH 8D", "7H AH 8D"},
      {"void, partner played, opponent wins plain: trump", HEARTS, "AS 8S 7S", "7H 8D", "7H"},
      {"clubs trump: must trump a diamond lead", CLUBS, "AD", "7C JC 8S", "7C JC"},
      {"clubs trump led: over-trump", CLUBS, "9C", "JC AC 7D", "JC"},
      {"spades trump: over-trump an opponent", SPADES, "7H QS", "KS 8S AD", "KS"},
  };
  for (const Case& c : cases) {
    // The trick is played with empty hands and the hand under test is given afterwards to the seat
    // whose turn it is. Rows need not invent cards for the other seats.
    GameState s = in_play(c.trump);
    play(s, c.trick);
    s.hands[s.current_player] = cards(c.hand);
    // Compared as text so that a failure prints card names instead of two masks.
    EXPECT_EQ(cardset_str(legal_plays(s)), cardset_str(cards(c.legal))) << c.what;
  }
}

TEST(EngineTrick, WinnerOfATrick) {
  struct Case {
    const char* what;
    const char* in_play_order;
    uint8_t lead;
    unsigned trump;
    uint8_t winner;
  };
  const Case cases[] = {
      {"highest of the led suit", "KS AS 10S 7S", N, HEARTS, E},
      {"10 beats K in a plain suit", "KS 10S QS JS", N, DIAMONDS, E},
      {"discards never win", "7S AD AC 8S", N, HEARTS, W},
      {"a trump beats the led suit", "AS 7H KS 10S", N, HEARTS, E},
      {"9 beats A in trumps", "AS AH 9H JS", S, HEARTS, N},
      {"J is the highest trump", "JH 9H AH 10H", E, HEARTS, E},
      {"K beats Q in trumps", "QH KH 8H 7H", N, HEARTS, E},
      {"trump led, plain aces lose", "8H AS AD AC", W, HEARTS, W},
      {"over-trump by the last seat", "AD 9C 7C JC", E, CLUBS, N},
  };
  for (const Case& c : cases) {
    const std::vector<Card> order = card_list(c.in_play_order);
    Card trick[4];
    // Tricks are stored by seat, not by order of play. With S leading, the four cards go to seats
    // 2, 3, 0 and 1.
    for (unsigned i = 0; i < 4; ++i) trick[(c.lead + i) & 3] = order[i];
    EXPECT_EQ(trick_winner(trick, c.lead, c.trump), c.winner) << c.what;
  }
  const Card partial[4] = {card("KS"), card("AS"), NO_CARD, NO_CARD};
  // The count limits which seats are looked at, starting from the lead. With one card the ace of E
  // is ignored and N is winning.
  EXPECT_EQ(winner_so_far(partial, N, 1, HEARTS), N);
  EXPECT_EQ(winner_so_far(partial, N, 2, HEARTS), E);
}

TEST(EngineTrick, BestTrumpOnTheTrick) {
  GameState s = in_play(HEARTS);
  // -1 means no card of that suit is on the trick. Zero is taken, being the rank of the seven.
  EXPECT_EQ(best_trump_rank_on_trick(s, HEARTS), -1);
  play(s, "AS AH");
  EXPECT_EQ(best_trump_rank_on_trick(s, HEARTS), rank_of(card("AH")));
  EXPECT_EQ(best_trump_rank_on_trick(s, DIAMONDS), -1);
  play(s, "9H");
  // The nine has rank 2 and the ace rank 7, so the result is the rank of the strongest card and
  // not the highest rank number.
  EXPECT_EQ(best_trump_rank_on_trick(s, HEARTS), rank_of(card("9H")));
  // Trump strength is used whatever the suit asked for.
  EXPECT_EQ(best_trump_rank_on_trick(s, SPADES), rank_of(card("AS")));
}

TEST(EnginePlay, VoidsRecordTheLedSuit) {
  GameState s = in_play(HEARTS, cards("AS 7D"), cards("8H 8D"), cards("KS 9D"), cards("7C 10D"));
  // A void is learned from failing to follow, whether the seat trumps or discards. The mask has
  // one bit per suit of the missing lead.
  play(s, "AS 8H KS 7C");  // E trumps, W discards
  EXPECT_EQ(s.voids[N], 0);
  EXPECT_EQ(s.voids[E], 1u << SPADES);
  EXPECT_EQ(s.voids[S], 0);
  EXPECT_EQ(s.voids[W], 1u << SPADES);
  EXPECT_EQ(s.trick_lead, E);
  // E won the first trick and leads, so the cards belong to E, S, W and N in that order.
  play(s, "8D 9D 10D 7D");  // everybody follows
  EXPECT_EQ(s.voids[E], 1u << SPADES);
  EXPECT_EQ(s.voids[N], 0);
}

TEST(EnginePlay, BeloteAndRebelote) {
  // N holds the trump queen and king: queen announces belote, king completes it.
  GameState s = in_play(HEARTS, cards("QH KH AS"), cards("7H 8H 7S"), cards("KD 9H 8S"), cards("QD 10H 9S"));
  play(s, "QH 7H 9H 10H");  // S wins with the nine
  EXPECT_EQ(s.belote[0], 1);
  EXPECT_EQ(s.belote_holder[0], N);
  // A trick without either honour comes between the two, showing that the announced count is kept
  // until the second is played.
  play(s, "8S 9S AS 7S");  // S leads; N wins with the ace
  EXPECT_EQ(s.belote[0], 1);
  play(s, "KH 8H KD QD");
  EXPECT_EQ(s.belote[0], 2);
  EXPECT_EQ(s.belote[1], 0);
}

TEST(EnginePlay, OneTrumpHonourIsNoBelote) {
  // N has the king, S (partner) the queen: neither announces.
  GameState s = in_play(SPADES, cards("KS 7H"), cards("7S 8H"), cards("QS 9H"), cards("8S 10H"));
  // Both honours fall in one trick and on one team, yet the count stays 0, because the pair must
  // come from a single hand.
  play(s, "KS 7S QS 8S");
  EXPECT_EQ(s.belote[0], 0);
  // Plain-suit K and Q are nothing either.
  GameState plain = in_play(SPADES, cards("KH QH"), cards("7H"), cards("8H"), cards("9H"));
  play(plain, "KH 7H 8H 9H");
  EXPECT_EQ(plain.belote[0], 0);
  // King first, then queen, also counts.
  GameState king_first = in_play(DIAMONDS, cards("KD QD"), cards("7D 8D"), cards("9S 10S"), cards("JS AS"));
  play(king_first, "KD 7D 9S JS QD 8D 10S AS");
  EXPECT_EQ(king_first.belote[0], 2);
  EXPECT_EQ(king_first.belote_holder[0], N);
}

namespace {
// N holds every trump and leads them all; the others hold one plain suit each.
GameState capot_deal(unsigned trump) {
  // The suits are dealt round from the trump, so seat 0 gets it. With diamonds as trump, N has
  // diamonds, E clubs, S spades and W hearts.
  CardSet hands[4];
  for (unsigned seat = 0; seat < 4; ++seat) hands[seat] = SUIT_MASK[(trump + seat) & 3];
  return in_play(trump, hands[0], hands[1], hands[2], hands[3]);
}

void play_lowest_each(GameState& s, int tricks) {
  // The lowest set bit of the legal mask is the lowest card number. The tricks asked for must not
  // run past the end of the deal, where step() throws.
  for (int i = 0; i < 4 * tricks; ++i) s.step(Card(std::countr_zero(legal_plays(s))));
}
}  // namespace

TEST(EnginePlay, AllEightTricksScore252) {
  GameState s = capot_deal(DIAMONDS);
  play_lowest_each(s, 8);
  EXPECT_EQ(s.phase, Phase::Done);
  EXPECT_EQ(s.tricks_won[0], 8);
  // 152 card points plus 100 for taking every trick. The 100 replaces the usual 10 for the last
  // one.
  EXPECT_EQ(s.points[0], 252);
  EXPECT_EQ(s.points[1], 0);
  // The last trick stays on the table, its last player to act.
  EXPECT_EQ(s.cards_in_trick, 4);
  EXPECT_EQ(s.trick_lead, N);
  EXPECT_EQ(s.current_player, W);
  // N plays his lowest card number each time, so the ace is what remains for trick eight.
  EXPECT_EQ(s.current_trick[N], card("AD"));
  uint32_t last;
  // Copies the four seat bytes into one word, the form in which the history keeps a trick.
  std::memcpy(&last, s.current_trick, 4);
  EXPECT_EQ(s.trick_history[7], last);
  for (CardSet h : s.hands) EXPECT_EQ(h, 0u);
  // The eighth trick counts as played although it still lies on the table.
  EXPECT_EQ(s.played_cards, FULL_DECK);
  EXPECT_THROW(s.step(0), EngineError);
}

TEST(EnginePlay, LastTrickGivesTen) {
  // N leads seven trumps from the top and wins them; his last card, 7S, loses to E's ace.
  GameState s = in_play(HEARTS, (SUIT_MASK[HEARTS] & ~cards("7H")) | cards("7S"),
                        (SUIT_MASK[SPADES] & ~cards("7S")) | cards("7H"), SUIT_MASK[DIAMONDS], SUIT_MASK[CLUBS]);
  while (s.phase == Phase::Playing) {
    const CardSet legal = legal_plays(s);
    // N takes his highest card number, and 7S is card 0, so it is left for the end. The others go
    // from the bottom: E must give 7H on the first trump lead and then sheds spades upwards,
    // keeping AS for the last trick.
    s.step(Card(s.current_player == N ? 31 - std::countl_zero(legal) : std::countr_zero(legal)));
  }
  EXPECT_EQ(s.tricks_won[0], 7);
  EXPECT_EQ(s.tricks_won[1], 1);
  EXPECT_EQ(s.trick_lead, N);
  EXPECT_EQ(s.current_trick[E], card("AS"));
  EXPECT_EQ(s.points[1], 11 + 11 + 11 + 10);  // AS, AD, AC and the last trick
  // N and S therefore hold 162 - 43 = 119.
  EXPECT_EQ(s.points[0] + s.points[1], 162);
}

// ---- point cards --------------------------------------------------------------------

TEST(EngineCards, PointCardsBreakTiesByCardNumber) {
  struct Case {
    const char* set;
    unsigned trump;
    Card lowest, highest;
  };
  // Cards are compared by points first. On equal points the lowest search takes the smaller card
  // number and the highest search the larger, so 7S and 8S, both worth 0, give different answers.
  const Case cases[] = {
      {"7S 8S", HEARTS, card("7S"), card("8S")},
      {"JH 9H AS", HEARTS, card("AS"), card("JH")},  // 11 < 14 < 20
      {"9H AS", HEARTS, card("AS"), card("9H")},     // 11 < 14
      {"9H AS", SPADES, card("9H"), card("AS")},     // plain nine 0
      {"AS AH AD", CLUBS, card("AS"), card("AD")},
      {"7D", DIAMONDS, card("7D"), card("7D")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lowest_point_card(cards(c.set), c.trump), c.lowest) << c.set;
    EXPECT_EQ(highest_point_card(cards(c.set), c.trump), c.highest) << c.set;
  }
  // 32 is one past the last card and marks an empty set. A caller must test for it before using
  // the result as a card.
  EXPECT_EQ(lowest_point_card(0, HEARTS), 32);
  EXPECT_EQ(highest_point_card(0, HEARTS), 32);
}

// ---- scoring ------------------------------------------------------------------------

TEST(EngineScoring, NearestTen) {
  // Halves go up: 155 becomes 160 while 154 becomes 150.
  const std::pair<int, int> cases[] = {{165, 170}, {164, 160}, {155, 160}, {154, 150}, {0, 0}, {4, 0}, {5, 10}, {250, 250}};
  for (auto [x, expected] : cases) EXPECT_EQ(nearest_ten(x), expected) << x;
}

TEST(EngineScoring, ScoresByCase) {
  struct Case {
    const char* what;
    Contract contract;  // trump, value code, team, coinche
    uint8_t points[2], tricks[2], belote[2];
    float ns, ew;
  };
  // A made 80 with 85 points pays 90 + 80 = 170. Coinche and surcoinche multiply the contract by 2
  // and 3, and the winner then takes a flat 160, or 250 with all tricks: 160 + 2 * 90 = 340, and
  // 250 + 3 * 120 = 610. Whether a contract is made is judged on unrounded points plus a completed
  // belote, so 79 fails an 80 although it rounds to 80. A failed contract pays the defenders 160,
  // the multiplied contract and both belotes.
  const Case cases[] = {
      {"80 NS made", {0, 8, 0, 0}, {85, 77}, {5, 3}, {0, 0}, 170, 80},
      {"100 EW failed despite rebelote", {1, 10, 1, 0}, {84, 78}, {4, 4}, {0, 2}, 280, 0},
      {"90 NS coinched, made", {2, 9, 0, 1}, {100, 62}, {7, 1}, {0, 0}, 340, 0},
      {"120 EW surcoinched, all tricks", {3, 12, 1, 2}, {0, 252}, {0, 8}, {0, 0}, 0, 610},
      {"capot NS made with rebelote", {0, 25, 0, 0}, {252, 0}, {8, 0}, {2, 0}, 520, 0},
      {"capot NS coinched, seven tricks", {0, 25, 0, 1}, {150, 12}, {7, 1}, {0, 0}, 0, 660},
      {"exactly the contract is made", {0, 8, 0, 0}, {80, 82}, {4, 4}, {0, 0}, 160, 80},
      {"one point short fails", {0, 8, 0, 0}, {79, 83}, {4, 4}, {0, 0}, 0, 240},
      {"declarers' rebelote makes it", {0, 10, 0, 0}, {82, 80}, {4, 4}, {2, 0}, 200, 80},
      {"belote only announced counts nothing", {0, 10, 0, 0}, {82, 80}, {4, 4}, {1, 0}, 0, 260},
      {"defenders' rebelote does not help declarers", {0, 8, 0, 0}, {70, 92}, {3, 5}, {0, 2}, 0, 260},
      {"declarers' belote goes to defenders on failure", {0, 8, 0, 0}, {55, 107}, {2, 6}, {2, 0}, 0, 260},
      {"made without coinche: defenders keep their belote", {0, 8, 0, 0}, {90, 72}, {5, 3}, {0, 2}, 170, 90},
      {"coinched and made: declarers take both belotes", {0, 8, 0, 1}, {90, 72}, {5, 3}, {2, 2}, 360, 0},
      {"coinched, made with all tricks: 250", {0, 8, 0, 1}, {252, 0}, {8, 0}, {0, 0}, 410, 0},
      {"no coinche, all tricks: bonus is in the card points", {0, 8, 0, 0}, {252, 0}, {8, 0}, {2, 0}, 350, 0},
      {"capot made, defenders keep their belote", {0, 25, 0, 0}, {252, 0}, {8, 0}, {0, 2}, 500, 20},
      {"capot failed surcoinched, both belotes", {0, 25, 1, 2}, {20, 142}, {1, 7}, {2, 2}, 950, 0},
      {"capot by EW made, surcoinched", {0, 25, 1, 2}, {0, 252}, {0, 8}, {0, 0}, 0, 1000},
      {"no contract", {0, 0, 0, 0}, {85, 77}, {5, 3}, {2, 0}, 0, 0},
      {"no contract ignores the other fields", {9, 0, 7, 7}, {85, 77}, {5, 3}, {2, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    const auto score = score_deal(c.contract, c.points, c.tricks, c.belote);
    EXPECT_EQ(score[0], c.ns) << c.what;
    EXPECT_EQ(score[1], c.ew) << c.what;
  }
}

TEST(EngineScoring, RewardsReadTheState) {
  GameState s = in_play(HEARTS);
  // Replaces the 90 contract from in_play(), which 85 points would fail.
  s.contract = Contract{HEARTS, 8, 0, 0};
  s.points[0] = 85, s.points[1] = 77;
  s.tricks_won[0] = 5, s.tricks_won[1] = 3;
  EXPECT_EQ(s.rewards(), (std::array<float, 2>{170.0f, 80.0f}));  // the phase is not read
}

TEST(EngineScoring, OutOfRangeContractFails) {
  const uint8_t points[2] = {85, 77}, tricks[2] = {5, 3}, belote[2] = {0, 0};
  try {
    // The value must not be 0 here: without a contract the team and coinche fields are not
    // examined, as the last row of the table above shows.
    score_deal(Contract{0, 8, 0, 7}, points, tricks, belote);
    FAIL();
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "invalid coinche level: 7");
  }
  try {
    score_deal(Contract{0, 8, 3, 0}, points, tricks, belote);
    FAIL();
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "invalid contract team: 3");
  }
  // The largest inputs stay inside the 16-bit sums.
  const auto big = score_deal(Contract{0, 255, 0, 2}, points, tricks, belote);
  // 85 points are far from 2550, so E and W collect 3 * 2550 + 160 = 7810.
  EXPECT_EQ(big[1], float(nearest_ten(3 * 2550 + 160)));
}

// ---- random deals ---------------------------------------------------------------------

namespace {

// A history word holds the card of seat s in byte s. The cast keeps the low byte after the shift.
unsigned trick_card_points(uint32_t word, unsigned trump) {
  unsigned pts = 0;
  for (int seat = 0; seat < 4; ++seat) pts += card_points(Card(word >> (8 * seat)), trump);
  return pts;
}

// The invariants of a state that the engine produced from a full deal.
void expect_invariants(const GameState& s) {
  // A fatal check leaves only this function, not the test that called it, so the caller has to
  // look for failures itself.
  ASSERT_FALSE(state_fault(s)) << state_fault(s)->text() << "\n" << debug_text(s);
  // Starting from the played cards, each hand is tested for overlap before it is added. Together
  // with the final comparison this proves that every card is in exactly one place.
  CardSet all = s.played_cards;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(all & s.hands[i], 0u) << "hands overlap";
    all |= s.hands[i];
  }
  EXPECT_EQ(all, FULL_DECK);

  const unsigned done = s.completed_tricks();
  ASSERT_LE(done, 8u);
  CardSet from_history = 0;
  unsigned history_points = 0;
  for (unsigned t = 0; t < 8; ++t) {
    if (t < done) {
      for (int seat = 0; seat < 4; ++seat) {
        const Card c = Card(s.trick_history[t] >> (8 * seat));
        // Must come before card_bit(), since an empty slot of 255 would be shifted far out of
        // range.
        ASSERT_LT(c, 32);
        from_history |= card_bit(c);
      }
      history_points += trick_card_points(s.trick_history[t], s.contract.trump);
    } else {
      // Tricks not yet finished keep the empty mark, also through the auction.
      EXPECT_EQ(s.trick_history[t], 0xFFFFFFFFu);
    }
  }
  const bool deal_over = done == 8;
  CardSet on_trick = 0;
  unsigned on_trick_count = 0;
  // Counts the filled slots themselves, so that cards_in_trick can be checked against them.
  for (int seat = 0; seat < 4; ++seat)
    if (s.current_trick[seat] != NO_CARD) on_trick |= card_bit(s.current_trick[seat]), ++on_trick_count;
  if (deal_over) {
    // The last trick is in the history and also still on the table, so the history alone must
    // equal the played cards.
    EXPECT_EQ(s.played_cards, from_history);
    EXPECT_EQ(on_trick_count, 4u);
    EXPECT_EQ(s.cards_in_trick, 4);
    const unsigned bonus = s.tricks_won[0] == 8 || s.tricks_won[1] == 8 ? 100 : 10;
    EXPECT_EQ(s.points[0] + s.points[1], history_points + bonus);
    // Ties the total to fixed numbers: 152 + 10 = 162 or 152 + 100 = 252.
    EXPECT_EQ(history_points + bonus, bonus == 100 ? 252u : 162u);
    // The checks below describe a deal in progress, with someone to act and cards in hand.
    return;
  }
  EXPECT_EQ(s.played_cards, from_history | on_trick);
  // No bonus is included yet, because it is added with the eighth trick.
  EXPECT_EQ(s.points[0] + s.points[1], history_points);
  // Auctions and passed-out deals stop here, as they have no trick in progress.
  if (s.phase != Phase::Playing) return;

  EXPECT_EQ(on_trick_count, s.cards_in_trick);
  // The filled slots must be the seats following the lead without a gap. The same sum then gives
  // the player to act.
  for (unsigned i = 0; i < s.cards_in_trick; ++i) EXPECT_NE(s.current_trick[(s.trick_lead + i) & 3], NO_CARD);
  EXPECT_EQ(s.current_player, (s.trick_lead + s.cards_in_trick) & 3);
  for (unsigned seat = 0; seat < 4; ++seat) {
    const bool played = s.current_trick[seat] != NO_CARD;
    // played counts as 1 for a seat that has already put its card down. After two tricks such a
    // seat holds 8 - 2 - 1 = 5 cards.
    EXPECT_EQ(unsigned(std::popcount(s.hands[seat])), 8 - done - played) << "seat " << seat;
    for (unsigned suit = 0; suit < 4; ++suit)
      if (s.voids[seat] & (1u << suit)) {
        // Hands only shrink during play, so a void once recorded has to stay true to the end.
        EXPECT_EQ(s.hands[seat] & SUIT_MASK[suit], 0u) << "void seat holds the suit";
      }
  }
  for (unsigned t = 0; t < 2; ++t) {
    if (s.belote[t]) {
      // The holder is meaningful only once a belote is announced, and he must sit in the team
      // whose count it explains.
      EXPECT_EQ(team_of(s.belote_holder[t]), t);
    }
  }

  const CardSet legal = legal_plays(s);
  const CardSet hand = s.hands[s.current_player];
  // Someone to act must have a card to play. random_action() also depends on this, because it
  // draws below the number of legal actions.
  EXPECT_NE(legal, 0u);
  EXPECT_EQ(legal & ~hand, 0u);
  if (s.cards_in_trick > 0 && (hand & SUIT_MASK[suit_of(s.led_card())])) {
    EXPECT_EQ(legal & ~SUIT_MASK[suit_of(s.led_card())], 0u) << "must follow suit";
  }
}

uint8_t random_action(const GameState& s, brenik::platform::ChaCha12Rng& rng) {
  uint64_t mask = s.phase == Phase::Bidding ? legal_bids(s) : legal_plays(s);
  // An even chance of passing lets some auctions end early. Choosing evenly among some forty bids
  // would seldom pass. A pass is legal at every turn of the auction, which the calling test
  // asserts.
  if (s.phase == Phase::Bidding && rng.below(2)) return PASS;  // keep auctions of every length
  // Removes k of the lowest set bits, so the lowest one left is an even pick among the legal
  // actions. With bits 1, 2 and 4 set, k = 1 picks 2.
  for (uint32_t k = rng.below(uint32_t(std::popcount(mask))); k; --k) mask &= mask - 1;
  return uint8_t(std::countr_zero(mask));
}

}  // namespace

TEST(EngineRandomDeals, InvariantsHoldAfterEveryAction) {
  ChaCha12Rng rng = seeded(42);
  int passed_out = 0, coinched = 0, capots = 0, rebelotes = 0, all_tricks = 0;
  for (int deal = 0; deal < 3000; ++deal) {
    GameState s = random_deal(rng);
    // Kept for the passed-out deals, where the dealer is the last to speak.
    const uint8_t dealer = s.dealer;
    uint8_t last_actor = 0;
    while (s.phase != Phase::Done) {
      const uint8_t action = random_action(s, rng);
      if (s.phase == Phase::Bidding) {
        ASSERT_TRUE(legal_bids(s) & (BidMask{1} << action));
      }
      // Read before the step, which normally moves the turn on. The action that ends a deal leaves
      // the turn where it was.
      last_actor = s.current_player;
      s.step(action);
      expect_invariants(s);
      // The vector from image() lives until the end of this statement, long enough for
      // from_image() to build its own state from the bytes.
      const GameState copy = GameState::from_image(image(s).data());
      // Compares the objects byte by byte, so a field left out of the image would show up here.
      ASSERT_EQ(std::memcmp(&copy, &s, sizeof s), 0);
      // Stops at the first bad action and prints the deal. Without it the loop would go on from a
      // broken state and bury the cause.
      if (HasFailure()) FAIL() << "deal " << deal << ": " << debug_text(s);
    }
    const auto score = s.rewards();
    // Card points are rounded and contracts, bonuses and belotes are multiples of ten, so a
    // remainder means a part of the score escaped the rounding.
    EXPECT_EQ(std::fmod(score[0], 10.0f), 0.0f);
    EXPECT_EQ(std::fmod(score[1], 10.0f), 0.0f);
    EXPECT_GE(std::min(score[0], score[1]), 0.0f);
    if (s.contract.value == 0) {
      ++passed_out;
      EXPECT_EQ(s.current_player, dealer);
      EXPECT_EQ(s.played_cards, 0u);
      EXPECT_EQ(score[0] + score[1], 0.0f);
      // What follows is about played deals: eight tricks and a side that scores.
      continue;
    }
    EXPECT_EQ(s.current_player, last_actor);
    EXPECT_EQ(s.completed_tricks(), 8u);
    coinched += s.contract.coinche > 0;
    capots += s.contract.value == CAPOT_VALUE;
    rebelotes += s.belote[0] == 2 || s.belote[1] == 2;
    all_tricks += s.tricks_won[0] == 8 || s.tricks_won[1] == 8;
    // A coinched deal pays one side only; someone always scores.
    if (s.contract.coinche > 0) {
      EXPECT_EQ(std::min(score[0], score[1]), 0.0f);
    }
    EXPECT_GT(score[0] + score[1], 0.0f);
  }
  // The random auctions reach every kind of ending.
  EXPECT_GT(passed_out, 0);
  EXPECT_GT(coinched, 0);
  EXPECT_GT(capots, 0);
  EXPECT_GT(rebelotes, 0);
  EXPECT_GT(all_tricks, 0);
}
