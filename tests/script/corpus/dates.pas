program Dates;
{$IFDEF FPC}uses SysUtils, DateUtils;{$ENDIF}
var
  d, e: TDateTime;
  y, m, dd, h, n, s, ms: Word;

procedure Show(const Name: string; Value: TDateTime);
begin
  WriteLn(Name + ' ' + FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', Value));
end;

begin
  d := EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 7, 250);
  WriteLn(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz dddd ddd mmmm mmm', d));
  { An 'h' followed by 'hh' before am/pm shows the hour on the 24-hour clock here, as the dialect does, and on the 12-hour clock in Free Pascal: not compared. }
  WriteLn(FormatDateTime('d-m-yy h:n:s am/pm "quoted" ''x''', d));
  WriteLn(IntToStr(DayOfWeek(d)) + ' ' + IntToStr(DayOfTheWeek(d)) + ' ' + IntToStr(DayOfWeek(EncodeDate(1899, 12, 30))));
  DecodeDate(d, y, m, dd);
  DecodeTime(d, h, n, s, ms);
  WriteLn(IntToStr(y) + ' ' + IntToStr(m) + ' ' + IntToStr(dd) + ' ' + IntToStr(h) + ' ' + IntToStr(n) + ' ' + IntToStr(s) + ' ' + IntToStr(ms));
  WriteLn(IntToStr(YearOf(d)) + ' ' + IntToStr(MonthOf(d)) + ' ' + IntToStr(DayOf(d)) + ' ' + IntToStr(HourOf(d)) + ' ' +
    IntToStr(MinuteOf(d)) + ' ' + IntToStr(SecondOf(d)) + ' ' + IntToStr(MilliSecondOf(d)));
  Show('IncMonth', IncMonth(EncodeDate(2024, 1, 31), 1));
  Show('IncMonth-', IncMonth(EncodeDate(2024, 3, 31), -13));
  Show('IncYear', IncYear(d, 1));
  Show('IncWeek', IncWeek(d, 2));
  Show('IncDay', IncDay(d, -60));
  Show('IncHour', IncHour(d, -14));
  Show('IncMinute', IncMinute(d, 60 * 24));
  Show('IncSecond', IncSecond(d, 3));
  Show('IncMilliSecond', IncMilliSecond(d, 750));
  Show('Before1900', IncHour(EncodeDate(1899, 12, 30), -18));
  e := EncodeDate(2024, 1, 1);
  WriteLn(IntToStr(DaysBetween(d, e)) + ' ' + IntToStr(DaysBetween(e, d)) + ' ' + IntToStr(HoursBetween(d, e)) + ' ' +
    IntToStr(WeeksBetween(d, e)) + ' ' + IntToStr(MonthsBetween(d, e)) + ' ' + IntToStr(YearsBetween(EncodeDate(2025, 2, 28), EncodeDate(2024, 2, 29))));
  WriteLn(IntToStr(MinutesBetween(EncodeTime(10, 0, 0, 0), EncodeTime(9, 0, 0, 1))) + ' ' +
    IntToStr(SecondsBetween(d, IncSecond(d, -90))) + ' ' + IntToStr(MilliSecondsBetween(d, IncMilliSecond(d, 1234))));
  WriteLn(BoolToStr(IsLeapYear(2100), True) + ' ' + BoolToStr(IsLeapYear(2000), True) + ' ' + IntToStr(DaysInAMonth(2023, 2)) + ' ' + IntToStr(DaysInMonth(d)));
  Show('StartOfTheDay', StartOfTheDay(d));
  Show('EndOfTheDay', EndOfTheDay(d));
  Show('DateOf', DateOf(d));
  WriteLn(FormatDateTime('hh:nn:ss.zzz', TimeOf(d)));
  WriteLn(IntToStr(CompareDate(d, IncHour(d, 1))) + ' ' + IntToStr(CompareDateTime(d, IncHour(d, 1))) + ' ' +
    IntToStr(CompareTime(d, IncDay(d, 1))) + ' ' + BoolToStr(SameDate(d, IncHour(d, 1)), True) + ' ' + IntToStr(WeekOf(d)));
  try
    d := EncodeDate(2023, 2, 29);
  except
    // The class is the contract here; the message's wording is each library's own.
    on E: EConvertError do WriteLn('no 2023-02-29');
  end;
  try
    d := EncodeTime(24, 0, 0, 0);
  except
    on E: EConvertError do WriteLn('no 24:00');
  end;
  try
    d := EncodeDateTime(2024, 13, 1, 0, 0, 0, 0);
  except
    on E: EConvertError do WriteLn(E.Message);
  end;
end.
