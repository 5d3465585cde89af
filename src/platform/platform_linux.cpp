namespace korvandi {}
