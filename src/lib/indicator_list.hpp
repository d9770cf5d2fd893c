// The indicator classes of module `_lib` in their fixed registration order, which is also the
// order of `__all__` after "get_core_version": one entry per class, the C++ identifier of its
// description. Each family file defines the entries of its classes with VUREK_INDICATOR; the
// build fails when an entry is defined twice or not at all (the link), or when a family file
// registers a class that has no entry (the compiler).
#pragma once

#define VUREK_INDICATORS(X)   \
  X(Accdist)                  \
  X(Cum)                      \
  X(Change)                   \
  X(Barssince)                \
  X(Roc)                      \
  X(Crossover)                \
  X(Crossunder)               \
  X(Cross)                    \
  X(Highestbars)              \
  X(Lowestbars)               \
  X(Highest)                  \
  X(Lowest)                   \
  X(Swma)                     \
  X(Sma)                      \
  X(Ema)                      \
  X(Rma)                      \
  X(Wma)                      \
  X(Lwma)                     \
  X(Hma)                      \
  X(Vwma)                     \
  X(Dev)                      \
  X(Tr)                       \
  X(Atr)                      \
  X(Rsi)                      \
  X(Cci)                      \
  X(Stdev)                    \
  X(Aroon)                    \
  X(Supertrend)               \
  X(AwesomeOscillator)        \
  X(BalanceOfPower)           \
  X(BollingerBandsPctB)       \
  X(BollingerBandsWidth)      \
  X(BollingerBands)           \
  X(ChaikinMoneyFlow)         \
  X(ChandeKrollStop)          \
  X(ChoppinessIndex)          \
  X(ConnorsRsi)               \
  X(CoppockCurve)             \
  X(DonchianChannel)          \
  X(Macd)                     \
  X(PriceOscillator)          \
  X(RelativeVigorIndex)       \
  X(RelativeVolatilityIndex)  \
  X(StochasticRsi)            \
  X(UltimateOscillator)       \
  X(VolumeOscillator)         \
  X(VortexIndicator)          \
  X(WilliamsPctR)             \
  X(AdvanceDeclineRatio)      \
  X(DetrendedPriceOscillator) \
  X(BullBearPower)            \
  X(AbsolutePriceOscillator)  \
  X(KnowSureThing)            \
  X(Momentum)                 \
  X(Trix)                     \
  X(TrueStrengthIndex)        \
  X(Dema)                     \
  X(Fwma)                     \
  X(MoneyFlowIndex)           \
  X(EaseOfMovement)           \
  X(ElderForceIndex)          \
  X(Tema)
