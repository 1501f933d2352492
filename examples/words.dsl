#NAME "Harbour Words"
#INDEX_LANGUAGE "English"
#CONTENTS_LANGUAGE "English"

tide
	[p]n.[/p]
	1. [trn]the rise and fall of the sea[/trn]
	2. [trn]a current in the sea[/trn]

gull
	[p]n.[/p]
	[trn]a sea bird[/trn]
