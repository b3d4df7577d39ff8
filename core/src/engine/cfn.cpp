/*
 * Writes a game state as one line of CFN text and reads such a line back into a position. The text
 * has three sections split by single spaces: dealer with remaining hands, tricks, and auction or
 * contract. The reader parses all three, gives each played card back to the seat that played it,
 * and then replays the cards through the engine, so that points, voids and the like are rebuilt
 * and not read. Who led a trick is not written; both directions derive it from the dealer, the
 * trump and the earlier winners. Failures travel as CfnError values.
 */
#include "engine/cfn.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "engine/play.hpp"
#include "engine/trick.hpp"

namespace brenik::engine {

namespace {

// Indexed by the number of the error kind, so the order here must follow the enum. The overlap
// entry has no colon because it is raised without a detail.
constexpr std::array<const char*, 8> ERROR_PREFIXES = {
    "invalid CFN format: ", "invalid dealer: ", "invalid hand: ",   "invalid card: ",
    "invalid contract: ",   "invalid trick: ",  "overlapping cards between hands/tricks", "wrong card count: ",
};

// The detail is copied into a string, so the error does not depend on the text being parsed.
CfnError fail(CfnErrorKind kind, std::string_view detail = {}) { return CfnError{kind, std::string(detail)}; }

std::string quoted(std::string_view text) {
  std::string out = "'";
  out += text;
  out += '\'';
  return out;
}

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Bytes of the UTF-8 character starting at text[i], so that an error quotes it whole.
size_t char_length(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  // The lead byte gives the length, such as 2 for 0xC3; the minimum keeps a character cut off at
  // the end of the text inside the view.
  const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(n, text.size() - i);
}

// Splits at every `sep`; stores the first N pieces and returns how many there are.
template <size_t N>
size_t split(std::string_view text, char sep, std::array<std::string_view, N>& parts) {
  size_t count = 0;
  for (size_t start = 0;; ++count) {
    const size_t end = text.find(sep, start);
    // Pieces past N are counted but not stored, so a caller can tell too many from enough. Empty
    // pieces count as well: "a//b" has three, and an empty text has one.
    if (count < N) parts[count] = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (end == std::string_view::npos) return count + 1;
    start = end + 1;
  }
}

// ---- writer -----------------------------------------------------------------------

char seat_char(unsigned seat) { return seat < 4 ? SEAT_LETTERS[seat] : '?'; }
char suit_char(unsigned suit) { return suit < 4 ? CFN_SUIT_CHARS[suit] : '?'; }

void put_number(std::string& out, unsigned value) {
  char buf[12];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

void put_card(std::string& out, Card c) {
  // Out-of-range cards, NO_CARD among them, must not index the tables. The reader refuses "?", so
  // such text does not load as a position.
  if (c >= 32) {
    out += "??";
    return;
  }
  out += CFN_RANK_CHARS[rank_of(c)];
  out += CFN_SUIT_CHARS[suit_of(c)];
}

void put_hand(std::string& out, CardSet hand) {
  if (!hand) {
    out += '-';
    return;
  }
  // Suits go in card order and ranks from the ace down, and an empty suit still leaves its dot:
  // the ace of spades with the seven of hearts is "A.7..".
  for (unsigned suit = 0; suit < 4; ++suit) {
    if (suit) out += '.';
    for (int rank = 7; rank >= 0; --rank)
      if (hand & card_bit(make_card(suit, unsigned(rank)))) out += CFN_RANK_CHARS[rank];
  }
}

void put_tricks(std::string& out, const GameState& s) {
  // The number of finished tricks is the sum of both teams' wins, capped at 8 for a crafted state.
  const unsigned completed = std::min(unsigned{s.tricks_won[0]} + s.tricks_won[1], 8u);
  const unsigned on_table = std::min<unsigned>(s.cards_in_trick, 4);
  if (completed == 0 && on_table == 0) {
    out += '-';
    return;
  }
  // The seat after the dealer leads the first trick, and each winner leads the next. Tricks are
  // stored by seat but written in play order: with dealer N, the first is written E, S, W, N.
  unsigned leader = next_seat(s.dealer);
  for (unsigned t = 0; t < completed; ++t) {
    if (t) out += '/';
    Card trick[4];
    std::memcpy(trick, &s.trick_history[t], 4);
    for (unsigned i = 0; i < 4; ++i) put_card(out, trick[(leader + i) & 3]);
    leader = trick_winner(trick, leader, s.contract.trump);
  }
  if (on_table == 0 || s.phase == Phase::Done) return;
  if (completed) out += '/';
  for (unsigned i = 0; i < on_table; ++i) put_card(out, s.current_trick[(s.trick_lead + i) & 3]);
}

// A bid of 90 in hearts by S, one pass, W to speak, is "bid:90hS/p1/c0/W". Without a bid there is
// no coinche part, as in "bid:0/p2/E"; parse_auction tells the two forms apart by their number of
// parts.
void put_contract(std::string& out, const GameState& s) {
  if (s.phase == Phase::Bidding) {
    out += "bid:";
    if (s.highest_bid == 0) {
      out += "0/p";
    } else {
      put_number(out, s.highest_bid * 10u);
      out += suit_char(s.highest_bid_trump);
      out += seat_char(s.highest_bidder);
      out += "/p";
    }
    put_number(out, s.consecutive_passes);
    if (s.highest_bid != 0) {
      out += "/c";
      put_number(out, s.bid_coinche);
    }
    out += '/';
    out += seat_char(s.current_player);
    return;
  }
  if (s.phase != Phase::Playing && s.phase != Phase::Done) {
    out += '?';
    return;
  }
  // No contract: four passes, or play started by hand before any contract was set.
  // "0" is the only form the reader takes for it.
  if (s.contract.value == 0) {
    out += '0';
    return;
  }
  // Value code 16 in clubs for team 1 with coinche 2 becomes "160cEWxx".
  put_number(out, s.contract.value * 10u);
  out += suit_char(s.contract.trump);
  out += s.contract.team == 0 ? "NS" : "EW";
  if (s.contract.coinche == 1) out += 'x';
  if (s.contract.coinche == 2) out += "xx";
}

// ---- reader -----------------------------------------------------------------------

// Decimal digits after an optional '+', leading zeros allowed, never above `max`.
std::optional<unsigned> parse_number(std::string_view text, unsigned max) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + unsigned(c - '0');
    // Testing after each digit stops a long run of digits before the value can overflow.
    if (value > max) return std::nullopt;
  }
  return value;
}

// Contract value in points to its value code: 80..160 in tens, or 250 (capot).
std::optional<uint8_t> value_code(std::string_view text) {
  const auto points = parse_number(text, 0xFFFF);
  if (!points) return std::nullopt;
  // Capot must be taken before the range test, which refuses everything above 160.
  if (*points == 250) return CAPOT_VALUE;
  if (*points >= 80 && *points <= 160 && *points % 10 == 0) return uint8_t(*points / 10);
  return std::nullopt;
}

// "p3", "c1": the letter, then an 8-bit number.
std::optional<uint8_t> tagged_byte(std::string_view text, char tag) {
  if (text.empty() || text[0] != tag) return std::nullopt;
  const auto value = parse_number(text.substr(1), 0xFF);
  if (!value) return std::nullopt;
  return uint8_t(*value);
}

std::optional<uint8_t> single_seat(std::string_view text) {
  if (text.size() != 1) return std::nullopt;
  const auto seat = char_to_player(text[0]);
  if (!seat.ok()) return std::nullopt;
  return seat.value();
}

// What follows "bid:".
bool parse_auction(std::string_view text, GameState& s) {
  std::array<std::string_view, 4> parts;
  const size_t count = split(text, '/', parts);
  if (count < 3) return false;

  uint8_t bid = 0, trump = 0, bidder = 0;
  // "0" means no bid so far, and value, trump and bidder all stay 0.
  if (parts[0] != "0") {
    const std::string_view p = parts[0];
    if (p.size() < 3) return false;
    const auto seat = char_to_player(p.back());
    const auto suit = char_to_suit(p[p.size() - 2]);
    // Suit and seat are the last two characters and the value is whatever precedes them, so
    // "100dE" splits into 100, d and E.
    const auto value = value_code(p.substr(0, p.size() - 2));
    if (!seat.ok() || !suit.ok() || !value) return false;
    bid = *value, trump = suit.value(), bidder = seat.value();
  }
  const auto passes = tagged_byte(parts[1], 'p');
  if (!passes) return false;
  // The form without a coinche part keeps this 0.
  std::optional<uint8_t> coinche = 0;
  std::optional<uint8_t> player;
  if (count == 4) {
    coinche = tagged_byte(parts[2], 'c');
    player = single_seat(parts[3]);
  } else {
    player = single_seat(parts[2]);  // parts after the player are ignored
  }
  if (!coinche || !player) return false;

  s.phase = Phase::Bidding;
  s.highest_bid = bid;
  s.highest_bid_trump = trump;
  s.highest_bidder = bidder;
  s.consecutive_passes = *passes;
  s.bid_coinche = *coinche;
  s.current_player = *player;
  return true;
}

// VALUE SUIT TEAM with an optional "x" or "xx".
bool parse_resolved(std::string_view text, GameState& s) {
  uint8_t coinche = 0;
  // The double mark must be tried first: taking one "x" off "xx" would leave the other in front of
  // the team test, which would then fail. The parts are peeled from the end because the value has
  // two or three digits: "120hNSx" yields coinche 1, team 0, hearts, value code 12.
  if (text.ends_with("xx")) {
    coinche = 2, text.remove_suffix(2);
  } else if (text.ends_with('x')) {
    coinche = 1, text.remove_suffix(1);
  }
  uint8_t team;
  if (text.ends_with("NS")) {
    team = 0;
  } else if (text.ends_with("EW")) {
    team = 1;
  } else {
    return false;
  }
  text.remove_suffix(2);
  if (text.size() < 2) return false;
  const auto suit = char_to_suit(text.back());
  const auto value = value_code(text.substr(0, text.size() - 1));
  if (!suit.ok() || !value) return false;
  s.contract = Contract{suit.value(), *value, team, coinche};
  s.phase = Phase::Playing;
  return true;
}

std::optional<CfnError> parse_hand(std::string_view hand, CardSet& out) {
  out = 0;
  if (hand == "-") return std::nullopt;
  std::array<std::string_view, 4> groups;
  const size_t count = split(hand, '.', groups);
  if (count != 4)
    return fail(CfnErrorKind::InvalidHand,
                "expected 4 suit groups, got " + std::to_string(count) + " in " + quoted(hand));
  // The position of a group gives its suit, which is why all four must be present even when empty.
  for (unsigned suit = 0; suit < 4; ++suit) {
    const std::string_view group = groups[suit];
    for (size_t i = 0; i < group.size(); ++i) {
      const auto rank = char_to_rank(group[i]);
      if (!rank.ok())
        return fail(CfnErrorKind::InvalidHand,
                    "unknown rank " + quoted(group.substr(i, char_length(group, i))) + " in " + quoted(hand));
      out |= card_bit(make_card(suit, rank.value()));
    }
  }
  return std::nullopt;
}

// Reads the tricks section (the second) into `played` (the first 32 cards) and counts every card.
std::optional<CfnError> parse_tricks(std::string_view text, Card played[32], size_t& count) {
  count = 0;
  if (text == "-") return std::nullopt;
  for (size_t start = 0;;) {
    const size_t end = text.find('/', start);
    const std::string_view group = text.substr(start, end == std::string_view::npos ? end : end - start);
    // An even length guarantees that group[i + 1] exists in the loop below.
    if (group.size() % 2) return fail(CfnErrorKind::InvalidTrick, "odd-length trick group " + quoted(group));
    if (group.size() > 8)
      return fail(CfnErrorKind::InvalidTrick, "trick has " + std::to_string(group.size() / 2) + " cards (max 4)");
    for (size_t i = 0; i < group.size(); i += 2) {
      // A pair may cut through a multi-byte character, which could not be quoted whole, so the
      // error has a fixed wording.
      if (!is_ascii(group[i]) || !is_ascii(group[i + 1])) return fail(CfnErrorKind::InvalidCard, "incomplete card");
      const auto rank = char_to_rank(group[i]);
      if (!rank.ok()) return rank.error();
      const auto suit = char_to_suit(group[i + 1]);
      if (!suit.ok()) return suit.error();
      // Cards past the 32nd are only counted, which keeps the write in bounds and lets from_cfn
      // refuse the excess.
      if (count < 32) played[count] = make_card(suit.value(), rank.value());
      ++count;
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

template <size_t N>
std::optional<uint8_t> index_in(const std::array<char, N>& table, char c) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == c) return uint8_t(i);
  return std::nullopt;
}

}  // namespace

std::string CfnError::text() const {
  // The mask keeps the index within the eight prefixes whatever the kind holds.
  std::string out = ERROR_PREFIXES[static_cast<size_t>(kind) & 7];
  out += detail;
  return out;
}

CfnResult<uint8_t> char_to_rank(char c) {
  if (auto r = index_in(CFN_RANK_CHARS, c)) return *r;
  return fail(CfnErrorKind::InvalidCard, "unknown rank " + quoted({&c, 1}));
}

CfnResult<uint8_t> char_to_suit(char c) {
  if (auto s = index_in(CFN_SUIT_CHARS, c)) return *s;
  return fail(CfnErrorKind::InvalidCard, "unknown suit " + quoted({&c, 1}));
}

// The auction parser discards this error, and the caller there sees InvalidContract instead.
CfnResult<uint8_t> char_to_player(char c) {
  if (auto p = index_in(SEAT_LETTERS, c)) return *p;
  return fail(CfnErrorKind::InvalidDealer, "unknown player " + quoted({&c, 1}));
}

std::string to_cfn(const GameState& s) {
  std::string out;
  out.reserve(128);
  out += seat_char(s.dealer);
  out += ':';
  for (int seat = 0; seat < 4; ++seat) {
    if (seat) out += '/';
    put_hand(out, s.hands[seat]);
  }
  out += ' ';
  put_tricks(out, s);
  out += ' ';
  put_contract(out, s);
  return out;
}

std::optional<CfnError> parse_contract_section(std::string_view text, GameState& s) {
  // Every refusal below reports the whole section, not the piece that failed.
  const CfnError invalid = fail(CfnErrorKind::InvalidContract, text);
  if (!std::all_of(text.begin(), text.end(), is_ascii)) return invalid;
  if (text == "0") {
    s.phase = Phase::Done;
    s.contract = Contract{0, 0, 0, 0};
    return std::nullopt;
  }
  GameState parsed = s;  // `s` changes only on success
  const bool ok = text.starts_with("bid:") ? parse_auction(text.substr(4), parsed) : parse_resolved(text, parsed);
  if (!ok) return invalid;
  s = parsed;
  return std::nullopt;
}

// Rebuilds the play by feeding the cards to the engine in order. The tallies are cleared after
// start_play and before the first card, so that they count these cards alone. from_cfn has by then
// put the played cards back into s.hands.
void replay_tricks(GameState& s, const Card* cards, size_t count) {
  start_play(s);
  std::memset(s.points, 0, sizeof s.points);
  std::memset(s.tricks_won, 0, sizeof s.tricks_won);
  s.played_cards = 0;
  std::memset(s.voids, 0, sizeof s.voids);
  std::memset(s.belote, 0, sizeof s.belote);
  std::memset(s.belote_holder, 0, sizeof s.belote_holder);
  std::memset(s.trick_history, 0xFF, sizeof s.trick_history);
  for (size_t i = 0; i < count; ++i) apply_play(s, cards[i]);
}

CfnResult<CfnPosition> from_cfn(std::string_view text) {
  std::array<std::string_view, 3> sections;
  const size_t section_count = split(text, ' ', sections);
  // Every space separates, so a doubled or trailing one adds a section and is refused.
  if (section_count != 3)
    return fail(CfnErrorKind::InvalidFormat,
                "expected 3 space-separated sections, got " + std::to_string(section_count));

  const size_t colon = sections[0].find(':');
  if (colon == std::string_view::npos) return fail(CfnErrorKind::InvalidFormat, "missing ':' in hands section");
  const std::string_view dealer_text = sections[0].substr(0, colon);
  if (dealer_text.size() != 1) return fail(CfnErrorKind::InvalidDealer, dealer_text);
  const auto dealer_seat = char_to_player(dealer_text[0]);
  if (!dealer_seat.ok()) return dealer_seat.error();
  const uint8_t dealer = dealer_seat.value();

  std::array<std::string_view, 4> hand_texts;
  const size_t hand_count = split(sections[0].substr(colon + 1), '/', hand_texts);
  if (hand_count != 4) return fail(CfnErrorKind::InvalidHand, "expected 4 hands, got " + std::to_string(hand_count));
  CardSet hands[4];
  CardSet held = 0;
  for (int seat = 0; seat < 4; ++seat) {
    if (auto error = parse_hand(hand_texts[seat], hands[seat])) return *error;
    // `held` gathers the cards seen so far, first over the hands and later over the tricks, so one
    // test finds any repeat between them.
    if (held & hands[seat]) return fail(CfnErrorKind::OverlappingCards);
    held |= hands[seat];
  }

  CfnPosition pos;
  size_t played_count;
  if (auto error = parse_tricks(sections[1], pos.played, played_count)) return *error;

  GameState s = GameState::deal(dealer, hands);
  // The contract must be read before the tricks are dealt out to seats, since trick_winner needs
  // the trump.
  if (auto error = parse_contract_section(sections[2], s)) return *error;
  if (played_count && s.phase == Phase::Bidding)
    return fail(CfnErrorKind::InvalidTrick, "tricks present but contract is bidding");

  // Each played card goes back to the seat that played it; more than 32 cards must repeat one.
  if (played_count > 32) return fail(CfnErrorKind::OverlappingCards);
  std::memset(pos.played_by_seat, 0, sizeof pos.played_by_seat);
  unsigned leader = next_seat(dealer);
  Card trick[4];
  for (size_t i = 0; i < played_count; ++i) {
    // With dealer N the leader is seat 1, so the first four cards go to seats 1, 2, 3, 0. If seat
    // 3 wins, the fifth card goes to seat 3.
    const uint8_t seat = (leader + i % 4) & 3;
    const Card card = pos.played[i];
    // Catches a card that is still in a hand as well as one played twice.
    if (held & card_bit(card)) return fail(CfnErrorKind::OverlappingCards);
    held |= card_bit(card);
    hands[seat] |= card_bit(card);
    pos.played_by_seat[seat] |= card_bit(card);
    // Stored by seat, as trick_winner expects; all four entries are fresh when it is called on the
    // fourth card.
    trick[seat] = card;
    if (i % 4 == 3) leader = trick_winner(trick, leader, s.contract.trump);
  }

  // The state was dealt with the remaining hands only; the replay needs the full ones, played
  // cards included.
  std::memcpy(s.hands, hands, sizeof hands);
  if (played_count) {
    replay_tricks(s, pos.played, played_count);
  } else if (s.phase == Phase::Playing) {
    start_play(s);
  }
  if (unsigned{s.tricks_won[0]} + s.tricks_won[1] == 8) s.phase = Phase::Done;

  pos.state = s;
  // At most 32 here, so the narrowing loses nothing.
  pos.played_count = uint8_t(played_count);
  return pos;
}

}  // namespace brenik::engine
