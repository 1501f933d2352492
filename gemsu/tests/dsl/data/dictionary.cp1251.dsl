#NAME "Test Bank Dictionary"
#INDEX_LANGUAGE "English"
#CONTENTS_LANGUAGE "Russian"
#INCLUDE "abbrev.dsl"
#SOURCE_CODE_PAGE Cyrillic
{{ a small English-Russian dictionary written for the import tests }}

bank
	[t]baenk[/t]
	[p]сущ.[/p] [p]этим.[/p] от лат. bancus
	[s]bank.wav[/s]
	1. [trn]берег[/trn]
	[m2][ex]the ~ of the river[/ex]
	2. [trn]банк[/trn]
	a) [trn]банковское учреждение[/trn]
	b) [trn]здание банка[/trn] {{a comment inside}}
	@ bank account
	[trn]банковский счёт[/trn]
	@
	see also <<bark>>
bank
	[p]гл.[/p]
	[m1]1. [trn]класть деньги в банк[/trn]
	[m2]1. [trn]держать деньги[/trn]
	[m1]2. [trn]полагаться[/trn] (on)

bark
	[p]сущ.[/p]
	[trn]лай[/trn]; [*]собачий лай[/*]

{to }go
	[p]гл.[/p]
	[trn]идти[/trn], [trn]ехать[/trn]
	[lang name="German"]gehen[/lang]

colour
color
	[trn]цвет[/trn]
	see [ref]bank[/ref]

river
	[p]сущ.[/p]
	[trn]река[/trn] — see <<bank>>

shore
	[trn]берег[/trn], <<river>> [p]амер.[/p]

дом
	[trn]house[/trn]
	[ex]мой дом[/ex] — [trn]my house[/trn]

word\[1\]
	wor[']d[/'] with a stress mark

run
	[p]гл.[/p]
	1) [trn]бежать[/trn]
	2) [trn]управлять[/trn]
	@ run out
	[trn]кончаться[/trn]
	@ run into
	1. [trn]натолкнуться[/trn]
	2. [trn]встретить[/trn]

house
	[p]сущ.[/p]
	[trn]дом[/trn]
	[s]house.jpg[/s]

home
	[trn]дом[/trn]
	[trn]родина[/trn]

dog
	[t]dog[/t]
	[t]dag[/t]
	[p]сущ.[/p]
	1. [trn]собака[/trn]

tree
	[i]plural[/i] trees
	1. [trn]дерево[/trn]

water
	[p]сущ.[/p], [p]неисч.[/p]
	[trn]вода[/trn]

set
	1. [trn]набор[/trn]
	2. [trn]ставить[/trn]
	a) [trn]класть[/trn]
	3. [trn]садиться[/trn]

set
	[p]прил.[/p]
	[trn]установленный[/trn]

cat
	[trn]кошка[/trn] [url]cat.example[/url]

\[brackets\]
	[trn]скобки[/trn]

	an indented card without a headword
